#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vandctl.exe --list-ports under Wine, with ports entered in the system's
# serial-port key by list_ports.bat.
#
#   run_list_ports.sh --run-wine RUN_WINE.SH --prefix DIR --workdir DIR --build DIR
set -u
while [ $# -gt 0 ]; do
  case "$1" in
    --run-wine) run_wine=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --workdir) workdir=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "run_list_ports.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
out=$("$run_wine" --prefix "$prefix" --workdir "$workdir" --timeout 120 \
        --copy "$build/vand.dll" --copy "$build/tools/vandctl/vandctl.exe" \
        --copy "$(dirname "$0")/list_ports.bat" -- cmd.exe /c list_ports.bat)
status=$?
[ "$status" -eq 77 ] && exit 77
out=$(printf '%s\n' "$out" | tr -d '\r')
printf '%s\n' "$out"
ours=$(printf '%s\n' "$out" | grep -v '^\[' | grep 'VandTest' | paste -sd'|' -)
want=$(printf 'COM9\t\\Device\\VandTestA|COM10\t\\Device\\VandTestB')
if [ "$status" -ne 0 ] || [ "$ours" != "$want" ]; then
  echo "FAIL: vandctl.exe --list-ports answered $status; the test's ports: '$ours', expected '$want'" >&2
  exit 1
fi
# The same ports as one JSON document, in the same order.
json=$(printf '%s\n' "$out" | grep '^\[' | head -1)
a='{"port":"COM9","description":"\\Device\\VandTestA"}'
b='{"port":"COM10","description":"\\Device\\VandTestB"}'
case "$json" in
  *"$a"*"$b"*) ;;
  *) echo "FAIL: vandctl.exe --list-ports --json gave '$json'" >&2; exit 1 ;;
esac
