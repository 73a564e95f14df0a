#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo session of ./dev demo: a simulated scale on a pty and on UDP, and
# one behind a simulated gateway box, with a short vandctl session against
# each; then a survey of a simulated line of scales, Direct and through the
# gateway box, and a price file pushed to a simulated shop of scales at once. Usage: tools/demo.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
sim="$build/tools/sim/vand-sim"
ctl="$build/tools/vandctl/vandctl"
work=$(mktemp -d "${TMPDIR:-/tmp}/vanddll-demo.XXXXXX")
# The simulators start inside command substitutions, whose variables do not
# reach this shell: each leaves its process id in a file instead.
cleanup() {
  for f in "$work"/sim-*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}
trap cleanup EXIT
cd "$work"

say() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

# Starts vand-sim with the given options (by default scale 5 with the sample
# data) and waits for the line that tells where it listens ("pty: /dev/pts/N"
# or "udp: 127.0.0.1:PORT").
sim_scales=(--data "$root/tools/sim/data" --scale 5)
start_sim() {
  local name=$1
  shift
  local out="$work/sim-$name.out"
  "$sim" "${sim_scales[@]}" --frame-log "$work/frames-$name.log" --pid-file "$work/sim-$name.pid" "$@" \
    >"$out" 2>"$work/sim.err" &
  for _ in $(seq 100); do
    [ -s "$out" ] && [ -s "$work/sim-$name.pid" ] && { head -n 1 "$out"; return 0; }
    sleep 0.05
  done
  echo "vand-sim did not start:" >&2
  cat "$work/sim.err" >&2
  return 1
}

say "vand-sim on a pty"
pty=$(start_sim pty | sed -n 's/^pty: //p')
echo "scale 5 answers on $pty (trace log in $work)"

say "read PLUs 1 to 5 over the pty"
"$ctl" --device "$pty" --trace plr S 5 1 5 0 | tee plus.txt

say "write PLU 3 with a new name and price, read it back"
line=$(sed -n '3p' plus.txt | tr -d '\r')
# Fixed positions of the PLU line: the name at 16-39, the price at 41-46.
changed="${line:0:16}$(printf '%-24s' 'DEMO PEARS') 000399${line:47}"
printf '%s\r\n' "$changed" > plu3.txt
cat plu3.txt
"$ctl" --device "$pty" --trace plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0

say "block the scale, a special command"
"$ctl" --device "$pty" --trace bloq S 5

say "vand-sim on UDP"
udp=$(start_sim udp --udp 127.0.0.1:0 | sed -n 's/^udp: //p')
echo "scale 5 answers on $udp"
"$ctl" --udp "$udp" --trace plr S 5 1 3 0 -- plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0

say "vand-sim as a gateway box, scale 5 on its line 1"
gw=$(start_sim gateway --gateway --pty | sed -n 's/^pty: //p')
echo "the gateway box answers on $gw"
"$ctl" --device "$gw" --device-type 0 --trace plr S 5 1 3 0 -- plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0
say "frames the gateway box received"
tail -n 8 "$work/frames-gateway.log"

say "survey a line: scales 1 to 3 answer, address 4 is silent"
# Scale 1 is an M scale of S entry 2; every scale counts four on the line, so
# the survey also waits for address 4: with these time-outs (a Direct line
# counts whole seconds) one second.
sim_scales=(--data "$root/tools/sim/line-data" --scale 1 --scale 2 --scale 3)
line=$(start_sim line | sed -n 's/^pty: //p')
echo "scales 1, 2 and 3 answer on $line"
"$ctl" --device "$line" --timeout 100 --retries 0 analin

say "survey through the gateway box: scales 1 and 2 on its line 1, scale 3 on line 2"
sim_scales=(--data "$root/tools/sim/line-data")
gwline=$(start_sim gateway-line --gateway --pty --line 1:1,2 --line 2:3 | sed -n 's/^pty: //p')
"$ctl" --device "$gwline" --device-type 0 --timeout 300 --retries 1 analin

say "push a price file to a shop of 8 scales at once (replies after 2 ms); the eighth is switched off"
"$sim" --data "$root/tools/sim/data" --scale 5 --udp 127.0.0.1:0 --count 8 --reply-delay 2 --fault-on 8:silence \
  --pid-file "$work/sim-fleet.pid" >"$work/sim-fleet.out" 2>"$work/sim.err" &
for _ in $(seq 100); do
  [ "$(grep -c '^udp: ' "$work/sim-fleet.out")" -ge 8 ] && break
  sleep 0.05
done
hosts=$(sed -n 's/^udp: //p' "$work/sim-fleet.out" | paste -sd, -)
sed "3s/.*/$(tr -d '\r' <plu3.txt)\r/" plus.txt >prices.txt
# One scale does not answer: push says so in its row and in its exit status.
"$ctl" push --udp "$hosts" --file prices.txt --timeout 1000 --retries 0 || echo "push: exit status $?"

say "pull PLUs 1 to 5 back from the first two scales, one file each"
"$ctl" pull --udp "$(cut -d, -f1,2 <<<"$hosts")" --op plr --scale 5 --first 1 --last 5 --out "$work/pulled"
cat "$work"/pulled/*.txt | tr -d '\r' | grep 'DEMO PEARS'

say "the last lines of DezavOdod.log"
tail -n 25 "$work/DezavOdod.log"
say "frames the simulator received on the pty (hex)"
tail -n 6 "$work/frames-pty.log"
echo
echo "demo files are in $work"
