#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one cross-built Windows program under Wine, in a Wine prefix of the
# build tree and a fresh working directory of its own.
#
#   run_wine.sh --prefix DIR [--workdir DIR] [--timeout SECONDS] [--copy FILE]... [--setup]
#               [-- PROGRAM.exe ARGS...]
#
# --setup only makes sure that the prefix exists. Otherwise the files given by
# --copy (the DLL, the program) are copied into the working directory, which is
# emptied first, and the program is run from there. Exits with the program's
# status, 77 when Wine or one of the files is missing (CTest reports a skip),
# and 124 when the time-out ran out.
set -u

prefix=""
workdir=""
limit=120
setup_only=0
copies=()
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --workdir) workdir=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --copy) copies+=("$2"); shift 2 ;;
    --setup) setup_only=1; shift ;;
    --) shift; break ;;
    *) echo "run_wine.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if ! command -v wine >/dev/null 2>&1; then
  echo "run_wine.sh: wine is not installed; skipping" >&2
  exit 77
fi
[ -n "$prefix" ] || { echo "run_wine.sh: --prefix is required" >&2; exit 2; }

# No window may wait for a user: without a display Wine fails message boxes
# at once; the .NET and HTML engine installers are never offered.
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A prefix of the 64-bit kind (WINEARCH=win64) runs the x86-64 programs.
export WINEARCH=${WINEARCH:-win32}

ensure_prefix() {
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      rm -rf "$prefix"
      echo "run_wine.sh: creating Wine prefix $prefix" >&2
      if ! timeout -k 10 240 wineboot -i >"$prefix.boot.log" 2>&1; then
        echo "run_wine.sh: wineboot failed; see $prefix.boot.log" >&2
        exit 1
      fi
      timeout -k 5 120 wineserver -w
      [ -f "$prefix/system.reg" ] || { echo "run_wine.sh: the prefix was not created" >&2; exit 1; }
    fi
  ) 9>"$prefix.lock"
}

ensure_prefix || exit 1
[ "$setup_only" -eq 1 ] && exit 0

[ $# -gt 0 ] || { echo "run_wine.sh: no program given" >&2; exit 2; }
for f in "${copies[@]}"; do
  if [ ! -f "$f" ]; then
    echo "run_wine.sh: $f is missing (build the Windows tree first); skipping" >&2
    exit 77
  fi
done

if [ -n "$workdir" ]; then
  rm -rf "$workdir"
  mkdir -p "$workdir"
  for f in "${copies[@]}"; do cp "$f" "$workdir/"; done
  cd "$workdir" || exit 1
fi

# The server of the prefix is started here, so that what it prints (a pty
# that hangs up makes it dump its state) goes to a file rather than into the
# output of whichever test happened to start it. It fails harmlessly when one
# is running already.
wineserver -p10 </dev/null >>"$prefix.server.log" 2>&1

# SIGKILL shortly after the TERM, so that a program hanging in its unload path
# cannot hold the test beyond its limit.
# The program's output goes through files: the Wine services that the first
# program of a session starts inherit its standard handles and live on for a
# while, and a pipe they hold would keep the caller waiting for its end.
out_dir=$(mktemp -d "${TMPDIR:-/tmp}/run_wine.XXXXXX")
timeout -k 5 "$limit" wine "$@" </dev/null >"$out_dir/out" 2>"$out_dir/err"
rc=$?
cat "$out_dir/out"
cat "$out_dir/err" >&2
rm -rf "$out_dir"
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  echo "run_wine.sh: $1 did not finish within ${limit}s" >&2
  exit 124
fi
exit "$rc"
