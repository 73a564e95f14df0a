#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# sim_options.sh VAND-SIM VANDCTL SCRATCH
#
# Every unusable option or seed file stops vand-sim at once with its message
# and a non-zero status; the frame log file hides the password unless asked.
set -u
sim=$1 ctl=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/folder-as-file/1.txt" "$scratch/unreadable"
failed=0

# status | message (a fixed string of stderr) | arguments
cases=(
  "2|bad scale number|--scale 256"
  "2|unsupported baud rate|--device /dev/null --baud 1234"
  "2|--baud needs --device|--baud 9600"
  "2|--show-secrets needs --frame-log|--udp 127.0.0.1:0 --show-secrets"
  "2|--udp wants ADDR:PORT|--udp 127.0.0.1"
  "2|usage:|--udp"
  "2|unknown option \"--no-such-option\"|--no-such-option"
  "2|unexpected argument|--udp 127.0.0.1:0 extra"
  "2|usage:|--no-such-option"
  "2|need --gateway|--line 1:2"
  "2|bad count|--udp 127.0.0.1:0 --count 0"
  "2|bad count|--udp 127.0.0.1:0 --count 257"
  "2|--count needs --udp|--count 2"
  "2|--count serves UDP only|--udp 127.0.0.1:0 --count 2 --pty"
  "2|--count serves UDP only|--udp 127.0.0.1:0 --count 2 --device /dev/null"
  "2|--count needs --udp|--gateway --count 2"
  "2|run past port 65535|--udp 127.0.0.1:65535 --count 2"
  "2|there are 2 instances|--udp 127.0.0.1:0 --count 2 --fault-on 3:nack"
  "2|--fault-on wants K:RULE|--udp 127.0.0.1:0 --fault-on 0:nack"
  "2|unknown fault|--udp 127.0.0.1:0 --count 2 --fault-on 1:nonsense"
  "2|bad reply delay|--udp 127.0.0.1:0 --reply-delay 60001"
  "1|cannot open the folder|--udp 127.0.0.1:0 --data $scratch/missing"
  "1|1.txt: not a regular file|--udp 127.0.0.1:0 --data $scratch/folder-as-file"
  "1|No such file or directory|--udp 127.0.0.1:0 --frame-log $scratch/missing/log"
  "1|$scratch/missing/pid: No such file or directory|--udp 127.0.0.1:0 --quiet --pid-file $scratch/missing/pid"
)
# --version and --help answer on stdout and stop at once.
version=$(timeout 20 "$sim" --version </dev/null) && [[ $version =~ ^vand-sim\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
  { echo "FAIL: vand-sim --version said \"$version\"" >&2; failed=1; }
timeout 20 "$sim" --help </dev/null | grep -qF -- '--version' ||
  { echo "FAIL: vand-sim --help does not list --version" >&2; failed=1; }

for c in "${cases[@]}"; do
  IFS='|' read -r want message args <<<"$c"
  # A simulator that goes on serving is stopped after a while and counts as
  # a failure: it was to stop by itself.
  # shellcheck disable=SC2086
  timeout 20 "$sim" $args >"$scratch/out" 2>"$scratch/err" </dev/null
  got=$?
  if [ "$got" -ne "$want" ] || ! grep -qF -- "$message" "$scratch/err"; then
    echo "FAIL: vand-sim $args: status $got (want $want), stderr:" >&2
    cat "$scratch/err" >&2
    failed=1
  fi
done

# The frame log file with and without the password bytes: pass sends
# 12 34 56 for the password 123456.
for secrets in hidden shown; do
  extra=()
  [ "$secrets" = shown ] && extra=(--show-secrets)
  log=$scratch/frames-$secrets.log
  "$sim" --udp 127.0.0.1:0 --scale 5 --quiet --frame-log "$log" "${extra[@]}" >"$scratch/sim.out" 2>&1 &
  pid=$!
  for _ in $(seq 100); do grep -q '^udp: ' "$scratch/sim.out" && break; sleep 0.1; done
  address=$(sed -n 's/^udp: //p' "$scratch/sim.out")
  "$ctl" --udp "$address" pass S 5 123456 >/dev/null 2>&1 || { echo "FAIL: pass against vand-sim" >&2; failed=1; }
  kill "$pid"; wait "$pid"
  line=$(grep ' 4f ' "$log")
  case "$secrets:$line" in
    "hidden:"*" 4f ** ** ** "*|"shown:"*" 4f 12 34 56 "*) ;;
    *) echo "FAIL: frame log with the password $secrets: '$line'" >&2; failed=1 ;;
  esac
done
exit "$failed"
