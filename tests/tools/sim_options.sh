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
: >"$scratch/empty.log"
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
  "2|--speed needs --replay|--speed 2"
  "2|bad speed|--replay $scratch/empty.log --speed 0"
  "2|does not go with it|--replay $scratch/empty.log --scale 5"
  "2|does not go with it|--replay $scratch/empty.log --gateway"
  "1|No such file or directory|--replay $scratch/missing.log"
  "1|no exchange with its bytes in the log|--replay $scratch/empty.log"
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
  # This simulator's address, not the one before's read ahead of the redirection.
  rm -f "$scratch/sim.out"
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
# A UDP session traced by vandctl, then replayed by vand-sim from its log
# rotated in two files: the same lines and status, with a refusal on the way;
# a read the session never made gets silence and a report.
waitfor() { for _ in $(seq 100); do grep -q "^$1: " "$2" && break; sleep 0.1; done; sed -n "s/^$1: //p" "$2"; }
(
  cd "$scratch" || exit 1
  rm -f DezavOdod.log sim.out replay.out
  "$sim" --udp 127.0.0.1:0 --data "$(dirname "$0")/../../tools/sim/data" --scale 5 --quiet --fault nack@2 \
    >sim.out 2>&1 &
  pid=$!
  address=$(waitfor udp sim.out)
  session=(--udp "$address" -t 1000 --retries 2 plr S 5 1 2 -- cfg S 5 3)
  "$ctl" --trace "${session[@]}" >recorded.out 2>&1
  echo "status $?" >>recorded.out
  kill "$pid"; wait "$pid"
  # Rotated in the middle of an exchange: the older half first.
  lines=$(wc -l <DezavOdod.log)
  head -n $((lines / 2)) DezavOdod.log >session.old
  tail -n +$((lines / 2 + 1)) DezavOdod.log >session.log
  "$sim" --replay session.old --replay session.log --speed 4 >replay.out 2>replay.err &
  pid=$!
  address=$(waitfor udp replay.out)
  session[1]=$address
  "$ctl" "${session[@]}" >replayed.out 2>&1
  echo "status $?" >>replayed.out
  "$ctl" --udp "$address" -t 1000 --retries 1 plr S 5 9 9 >/dev/null 2>&1
  kill "$pid"; wait "$pid"
) || failed=1
if ! grep -q '^status 0$' "$scratch/recorded.out" || ! cmp -s "$scratch/recorded.out" "$scratch/replayed.out"; then
  echo "FAIL: the replayed UDP session differs from the recorded one:" >&2
  diff "$scratch/recorded.out" "$scratch/replayed.out" >&2
  failed=1
fi
grep -qF 'has no reply in the log: silence: 7c 7c 85 00 50 01 09' "$scratch/replay.err" ||
  { echo "FAIL: the replay did not report the read it had no reply for:" >&2; cat "$scratch/replay.err" >&2; failed=1; }
exit "$failed"
