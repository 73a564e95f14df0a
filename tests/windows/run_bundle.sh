#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unpacks the Windows release bundle as a user would and uses it under Wine:
# vandctl.exe against vand-sim over UDP, and a C program built with the
# bundle's header and import library alone.
#
#   run_bundle.sh --run-wine RUN_WINE.SH --prefix DIR --workdir DIR --zip FILE --sim VAND-SIM --data DIR
#
# Exits 0 when all is well, 1 on a failure, 77 (skip) when the bundle or the
# cross compiler is missing.
set -u
while [ $# -gt 0 ]; do
  case "$1" in
    --run-wine) run_wine=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --workdir) workdir=$2; shift 2 ;;
    --zip) zip=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --consumer) consumer=$2; shift 2 ;;
    *) echo "run_bundle.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -f "$zip" ] || { echo "$zip is missing (./dev dist makes it); skipping"; exit 77; }
rm -rf "$workdir"
mkdir -p "$workdir/unpacked"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

(cd "$workdir/unpacked" && python3 -m zipfile -e "$zip" .) || { fail "cannot unpack $zip"; exit 1; }
dir=$(find "$workdir/unpacked" -mindepth 1 -maxdepth 1 -type d)
for f in VandDll.dll libVandDll.dll.a vanddll.def vanddll.h vandctl.exe vand.dll LICENSE.txt README.txt; do
  [ -s "$dir/$f" ] || fail "the bundle has no $f"
done
"$run_wine" --prefix "$prefix" --setup || exit $?

wine_run() {  # NAME ARGS...: runs NAME from the bundle in a folder of its own
  local name=$1
  shift
  "$run_wine" --prefix "$prefix" --workdir "$workdir/run-$name" --timeout 120 \
    --copy "$dir/VandDll.dll" --copy "$dir/vand.dll" --copy "$dir/$name" -- "$name" "$@"
}

out=$(wine_run vandctl.exe --version)
case "$out" in "vandctl "*) ;; *) fail "vandctl.exe --version: '$out'" ;; esac

"$sim" --udp 127.0.0.1:0 --scale 5 --quiet --data "$data" >"$workdir/sim.out" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q '^udp: ' "$workdir/sim.out" && break; sleep 0.1; done
address=$(sed -n 's/^udp: //p' "$workdir/sim.out")
[ -n "$address" ] || fail "vand-sim gave no address"
out=$(wine_run vandctl.exe --udp "$address" plr S 5 1 3 -- bloq S 5 2>"$workdir/stderr")
status=$?
kill "$pid"
wait "$pid" 2>/dev/null
lines=$(printf '%s\n' "$out" | tr -d '\r' | grep -c '^S 05 00000[123] ')
if [ "$status" -ne 0 ] || [ "$lines" -ne 3 ] || ! printf '%s' "$out" | grep -q APPLES \
   || ! grep -q '^bloq: 0' <(tr -d '\r' <"$workdir/stderr"); then
  fail "vandctl.exe against vand-sim: status $status, stdout:"
  printf '%s\n' "$out" >&2
  cat "$workdir/stderr" >&2
fi

# A caller's program from the bundle alone: the import library must resolve
# the stdcall names its compiler makes.
if command -v i686-w64-mingw32-gcc >/dev/null 2>&1 && [ -n "${consumer:-}" ]; then
  if i686-w64-mingw32-gcc -Wall -I"$dir" "$consumer" -L"$dir" -lVandDll -o "$dir/consumer.exe" 2>"$workdir/cc.err"; then
    out=$(wine_run consumer.exe)
    [ "$(printf '%s' "$out" | tr -d '\r')" = "consumer: ok" ] || fail "consumer.exe: '$out'"
  else
    fail "the consumer does not build with the bundle:"
    cat "$workdir/cc.err" >&2
  fi
fi
exit "$failed"
