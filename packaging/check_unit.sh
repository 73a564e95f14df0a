#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_unit.sh UNIT [PROGRAM]
#
# Checks a vandd.service as systemd reads it: no error and no warning from
# systemd-analyze verify, and a sandbox that systemd-analyze security rates
# at most 2.0 (of 10). Given PROGRAM, a copy whose ExecStart runs PROGRAM is
# checked, for a unit whose program is not installed yet. Without
# systemd-analyze there is nothing to check with, and it says so.
set -euo pipefail
unit=$1 program=${2:-}
if ! command -v systemd-analyze >/dev/null; then
  echo "check_unit: systemd-analyze is not installed: the unit is not checked" >&2
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=$work/vandd.service
args=()
if [ -n "$program" ]; then
  sed "s|^ExecStart=[^ ]*|ExecStart=$program|" "$unit" >"$checked"
  # Its page is not installed either.
  args+=(--man=no)
else
  cp "$unit" "$checked"
fi
grep -q "^ExecStart=${program:-/}" "$checked" || { echo "check_unit: no ExecStart in $unit" >&2; exit 1; }

# verify exits 0 on an unknown key or a bad value, which it reports.
if ! out=$(systemd-analyze verify "${args[@]}" "$checked" 2>&1); then
  echo "$out" >&2
  echo "check_unit: systemd-analyze verify failed on $unit" >&2
  exit 1
fi
if grep -F "$checked" <<<"$out" >&2; then
  echo "check_unit: systemd-analyze verify warns about $unit" >&2
  exit 1
fi
if ! out=$(systemd-analyze security --offline=yes --threshold=20 "$checked" 2>&1); then
  grep -F '✗' <<<"$out" >&2 || true
  echo "check_unit: the sandbox of $unit is weaker than it was: $(tail -1 <<<"$out")" >&2
  exit 1
fi
echo "check_unit: $unit verified; $(grep -o 'Overall exposure level.*' <<<"$out")"
