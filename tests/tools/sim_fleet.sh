#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# sim_fleet.sh VAND-SIM VANDCTL SCRATCH
#
# vand-sim --count: one "udp:" line per instance, each on its own port; a
# --fault-on fault hits its instance only; each instance logs to FILE.K; the
# pid file goes at SIGTERM.
set -u
sim=$1 ctl=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

log=$scratch/frames.log
"$sim" --udp 127.0.0.1:0 --count 3 --scale 5 --fault-on 2:nack --reply-delay 1 --frame-log "$log" \
  --pid-file "$scratch/pid" --quiet >"$scratch/sim.out" 2>"$scratch/sim.err" &
pid=$!
for _ in $(seq 100); do [ -s "$scratch/pid" ] && break; sleep 0.1; done
mapfile -t addresses < <(sed -n 's/^udp: //p' "$scratch/sim.out")
[ "${#addresses[@]}" -eq 3 ] || fail "want 3 udp lines, got: $(cat "$scratch/sim.out")"
[ "$(printf '%s\n' "${addresses[@]}" | sort -u | wc -l)" -eq 3 ] || fail "ports not distinct: ${addresses[*]}"

# The password exchange: refused by instance 2 alone.
for k in 1 2 3; do
  want=0
  [ "$k" = 2 ] && want=5  # refused by the scale
  "$ctl" --udp "${addresses[k - 1]}" --retries 1 pass S 5 123456 >/dev/null 2>&1
  got=$?
  [ "$got" -eq "$want" ] || fail "pass on instance $k: status $got (want $want)"
done

kill "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "vand-sim ended with status $status: $(cat "$scratch/sim.err")"
[ ! -e "$scratch/pid" ] || fail "the pid file is left after SIGTERM"
[ ! -e "$log" ] || fail "a fleet writes no log without an instance number"
for k in 1 2 3; do
  # Each instance logged its own requests, and only those.
  lines=$(grep -c ' 4f ' "$log.$k" 2>/dev/null)
  if [ "$k" = 2 ]; then [ "${lines:-0}" -ge 1 ]; else [ "${lines:-0}" -eq 1 ]; fi ||
    fail "frame log of instance $k: '${lines:-none}' password lines"
done
[ ! -s "$scratch/sim.err" ] || fail "--quiet, yet stderr has: $(cat "$scratch/sim.err")"
exit "$failed"
