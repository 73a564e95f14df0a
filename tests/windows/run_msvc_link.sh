#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds msvc_caller.c as Microsoft's compiler does (clang in its MSVC mode)
# and links it with lld-link against VandDll.lib and vand.lib of a cross build
# tree; with --run-wine it also runs the program there under Wine.
#
#   run_msvc_link.sh --target i686-pc-windows-msvc|x86_64-pc-windows-msvc --build DIR --workdir DIR
#                    --source FILE --include DIR... [--run-wine RUN_WINE.SH --prefix DIR]
#
# Exits 0 when it links (and runs) cleanly, 1 on a failure, 77 (skip) when
# the import libraries or the tools are missing.
set -u
includes=()
run_wine=""
prefix=""
while [ $# -gt 0 ]; do
  case "$1" in
    --target) target=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --workdir) workdir=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    --include) includes+=(-I"$2"); shift 2 ;;
    --run-wine) run_wine=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    *) echo "run_msvc_link.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in clang lld-link; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed; skipping"; exit 77; }
done
for f in "$build/VandDll.lib" "$build/vand.lib" "$build/VandDll.dll" "$build/vand.dll"; do
  [ -f "$f" ] || { echo "$f is missing (build the Windows tree first); skipping"; exit 77; }
done
rm -rf "$workdir"
mkdir -p "$workdir"
cd "$workdir" || exit 1

# MSVC's default options: no special calling convention or name switches;
# -ffreestanding since no Windows SDK is at hand for its headers.
clang --target="$target" -ffreestanding -Wall -Werror "${includes[@]}" -c "$source" -o caller.obj || exit 1
lld-link /nologo /nodefaultlib /subsystem:console /entry:vand_msvc_entry /out:msvc_caller.exe caller.obj \
  "$build/VandDll.lib" "$build/vand.lib" || exit 1
[ -n "$run_wine" ] || exit 0

"$run_wine" --prefix "$prefix" --workdir "$workdir/run" --timeout 120 \
  --copy "$build/VandDll.dll" --copy "$build/vand.dll" --copy msvc_caller.exe -- msvc_caller.exe
rc=$?
[ "$rc" -eq 0 ] || echo "msvc_caller.exe answered $rc (see the checks of msvc_caller.c)" >&2
exit "$rc"
