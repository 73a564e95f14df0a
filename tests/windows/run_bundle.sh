#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unpacks the Windows release bundle as a user would and uses its folder for
# one machine (--arch win32 or win64) under Wine: vandctl.exe against vand-sim
# over UDP, and C programs of each library built with the bundle's headers and
# import libraries alone. The binaries must be stripped, their debug
# information beside them, and carry a version resource.
#
#   run_bundle.sh --run-wine RUN_WINE.SH --prefix DIR --workdir DIR --zip FILE --arch win32|win64
#                 --sim VAND-SIM --data DIR [--cc MINGW-GCC] [--consumer VANDDLL.C] [--vand-consumer VAND.C]
#
# Exits 0 when all is well, 1 on a failure, 77 (skip) when the bundle or the
# cross compiler is missing.
set -u
cc=i686-w64-mingw32-gcc
arch=win32
version=""
while [ $# -gt 0 ]; do
  case "$1" in
    --run-wine) run_wine=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --workdir) workdir=$2; shift 2 ;;
    --zip) zip=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --cc) cc=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --consumer) consumer=$2; shift 2 ;;
    --vand-consumer) vand_consumer=$2; shift 2 ;;
    *) echo "run_bundle.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -f "$zip" ] || { echo "$zip is missing (./dev dist makes it); skipping"; exit 77; }
rm -rf "$workdir"
mkdir -p "$workdir/unpacked"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

(cd "$workdir/unpacked" && python3 -m zipfile -e "$zip" .) || { fail "cannot unpack $zip"; exit 1; }
top=$(find "$workdir/unpacked" -mindepth 1 -maxdepth 1 -type d)
dir=$top/$arch
for f in vanddll.h vand.h LICENSE.txt README.txt docs/text-lines.md; do
  [ -s "$top/$f" ] || fail "the bundle has no $f"
done
binaries=(VandDll.dll vand.dll vandctl.exe)
for f in "${binaries[@]}" "${binaries[@]/%/.debug}" libVandDll.dll.a vanddll.def VandDll.lib libvand.dll.a vand.lib; do
  [ -s "$dir/$f" ] || fail "the bundle has no $arch/$f"
done

# Stripped, the debug information in NAME.debug and linked to by that name;
# a version resource with the product's name and the version.
objdump=${cc%gcc}objdump
for f in "${binaries[@]}"; do
  [ -s "$dir/$f" ] || continue
  sections=$("$objdump" -h "$dir/$f")
  if grep -q '\.debug_info' <<<"$sections" || ! grep -q '\.gnu_debuglink' <<<"$sections"; then
    fail "$arch/$f is not stripped with a debug link:"
    printf '%s\n' "$sections" >&2
  fi
  "$objdump" -h "$dir/$f.debug" 2>/dev/null | grep -q '\.debug_info' || fail "$arch/$f.debug holds no debug information"
  # The link's first bytes, from the hex columns of the section's dump.
  link=$("$objdump" -s -j .gnu_debuglink "$dir/$f" \
         | awk '/^ [0-9a-f]+ /{ for (i = 2; i <= 5; i++) if ($i ~ /^([0-9a-f][0-9a-f])+$/) printf "%s", $i }' \
         | python3 -c 'import sys; print(bytes.fromhex(sys.stdin.read().strip()).split(b"\0")[0].decode())' 2>/dev/null)
  [ "$link" = "$f.debug" ] || fail "$arch/$f links to '$link', not $f.debug"
  python3 - "$dir/$f" "$f" "$version" <<'PY' || fail "$arch/$f has no version resource naming VandDll $version"
import sys
data = open(sys.argv[1], 'rb').read()
def has(key, value):
    # A String of the resource: its key, NULs up to a 32-bit boundary, its value.
    k = key.encode('utf-16le') + b'\0\0'
    v = value.encode('utf-16le') + b'\0\0'
    return any(k + b'\0' * pad + v in data for pad in (0, 2))
sys.exit(0 if has('ProductName', 'VandDll') and has('FileVersion', sys.argv[3])
         and has('OriginalFilename', sys.argv[2]) else 1)
PY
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
out=$(wine_run vandctl.exe -v --udp "$address" plr S 5 1 3 -- bloq S 5 2>"$workdir/stderr")
status=$?
lines=$(printf '%s\n' "$out" | tr -d '\r' | grep -c '^S 05 00000[123] ')
if [ "$status" -ne 0 ] || [ "$lines" -ne 3 ] || ! printf '%s' "$out" | grep -q APPLES \
   || ! grep -q '^bloq: 0' <(tr -d '\r' <"$workdir/stderr"); then
  fail "vandctl.exe against vand-sim: status $status, stdout:"
  printf '%s\n' "$out" >&2
  cat "$workdir/stderr" >&2
fi

# Accented letters from a UTF-8 shell reach vandctl.exe in the ANSI code page
# (1252), one byte each: the price stays in its column. Standard output is a
# pipe, in that code page too; JSON is UTF-8.
plu="S 05 000004 1 1 CAFÉ AÑEJO               001500 05 00000211 0 1 0 0"
out=$(LC_ALL=C.UTF-8 wine_run vandctl.exe --udp "$address" plw S 5 4 4 "$plu" -- plr S 5 4 4 2>"$workdir/stderr")
status=$?
json=$(LC_ALL=C.UTF-8 wine_run vandctl.exe --udp "$address" --json plr S 5 4 4 2>>"$workdir/stderr")
want=$(printf '%s' "$plu" | iconv -f UTF-8 -t CP1252)
if [ "$status" -ne 0 ] || [ "$(printf '%s' "$out" | tr -d '\r')" != "$want" ] \
   || ! printf '%s' "$json" | grep -qF '"flag_bit7":1,"flag_bits45":1,"name":"CAFÉ AÑEJO","price":1500,'; then
  fail "vandctl.exe with accented letters: status $status, stdout and JSON:"
  printf '%s\n%s\n' "$out" "$json" >&2
  cat "$workdir/stderr" >&2
fi
kill "$pid"
wait "$pid" 2>/dev/null

# vandctl.exe push: three simulated scales in one vand-sim, the third silent;
# the two others take every line, each on its own handle and thread.
"$sim" --udp 127.0.0.1:0 --count 3 --scale 5 --fault-on 3:silence --quiet >"$workdir/fleet.out" 2>&1 &
pid=$!
for _ in $(seq 100); do [ "$(grep -c '^udp: ' "$workdir/fleet.out")" -ge 3 ] && break; sleep 0.1; done
hosts=$(sed -n 's/^udp: //p' "$workdir/fleet.out" | paste -sd, -)
mkdir -p "$workdir/run-vandctl.exe"
prices="S 05 000001 1 1 PEARS                    000120 05 00000199 2 1 1 1"
printf '%s\r\n%s\r\n' "$prices" "${prices/000001/000002}" >"$workdir/prices.txt"
out=$("$run_wine" --prefix "$prefix" --workdir "$workdir/run-push" --timeout 120 \
        --copy "$dir/vand.dll" --copy "$dir/vandctl.exe" --copy "$workdir/prices.txt" -- \
        vandctl.exe push --udp "$hosts" --file prices.txt --json --timeout 1000 --retries 0 2>"$workdir/stderr")
status=$?
reads=$(wine_run vandctl.exe --udp "${hosts%%,*}" plr S 5 1 2 2>/dev/null | tr -d '\r' | grep -c PEARS)
kill "$pid"
wait "$pid" 2>/dev/null
ok=$(printf '%s\n' "$out" | grep -c '"sent":2,')
silent=$(printf '%s\n' "$out" | grep -c '"sent":0,')
if [ "$status" -ne 6 ] || [ "$ok" -ne 2 ] || [ "$silent" -ne 1 ] || [ "$reads" -ne 2 ]; then
  fail "vandctl.exe push: status $status, $ok scales took both lines, $silent none, read back $reads; stdout:"
  printf '%s\n' "$out" >&2
  cat "$workdir/stderr" >&2
fi

# Callers' programs from the bundle alone: the import libraries must resolve
# the names their compiler makes (stdcall for VandDll, plain C for vand).
build_and_run() {  # SOURCE LIBRARY EXPECTED: EXPECTED matches the whole output
  local source=$1 library=$2 expected=$3 exe
  exe=$(basename "$source" .c).exe
  if "$cc" -Wall -I"$top" "$source" -L"$dir" -l"$library" -o "$dir/$exe" 2>"$workdir/cc.err"; then
    out=$(wine_run "$exe")
    [[ "$(printf '%s' "$out" | tr -d '\r')" =~ ^$expected$ ]] || fail "$exe: '$out'"
  else
    fail "$(basename "$source") does not build with the bundle:"
    cat "$workdir/cc.err" >&2
  fi
}
if command -v "$cc" >/dev/null 2>&1; then
  [ -n "${consumer:-}" ] && build_and_run "$consumer" VandDll "consumer: ok"
  [ -n "${vand_consumer:-}" ] && build_and_run "$vand_consumer" vand "vand consumer: ok [0-9]+\.[0-9]+\.[0-9]+"
fi
exit "$failed"
