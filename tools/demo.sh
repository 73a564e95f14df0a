#!/usr/bin/env bash
# The demo session of ./dev demo: a simulated scale on a pty and on UDP, and
# one behind a simulated gateway box, with a short vandctl session against each. Usage: tools/demo.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
sim="$build/tools/sim/vand-sim"
ctl="$build/tools/vandctl/vandctl"
work=$(mktemp -d "${TMPDIR:-/tmp}/vanddll-demo.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
cd "$work"

say() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

# Starts vand-sim with the given options and waits for the line that tells
# where it listens ("pty: /dev/pts/N" or "udp: 127.0.0.1:PORT").
start_sim() {
  local name=$1
  shift
  local out="$work/sim-$name.out"
  "$sim" --data "$root/tools/sim/data" --scale 5 --frame-log "$work/frames-$name.log" "$@" >"$out" 2>"$work/sim.err" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$out" ] && { head -n 1 "$out"; return 0; }
    sleep 0.05
  done
  echo "vand-sim did not start:" >&2
  cat "$work/sim.err" >&2
  return 1
}

say "vand-sim on a pty"
pty=$(start_sim pty | sed -n 's/^pty: //p')
echo "scale 5 answers on $pty (trace log in $work)"

say "read PLUs 1 to 5 over COM3"
"$ctl" --com 3 --device "$pty" --trace plr S 5 1 5 0 | tee plus.txt

say "write PLU 3 with a new name and price, read it back"
line=$(sed -n '3p' plus.txt | tr -d '\r')
# Fixed positions of the PLU line: the name at 16-39, the price at 41-46.
changed="${line:0:16}$(printf '%-24s' 'DEMO PEARS') 000399${line:47}"
printf '%s\r\n' "$changed" > plu3.txt
cat plu3.txt
"$ctl" --com 3 --device "$pty" --trace plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0

say "block the scale, a special command"
"$ctl" --com 3 --device "$pty" --trace bloq S 5

say "vand-sim on UDP"
udp=$(start_sim udp --udp 127.0.0.1:0 | sed -n 's/^udp: //p')
echo "scale 5 answers on $udp"
"$ctl" --udp "$udp" --trace plr S 5 1 3 0 -- plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0

say "vand-sim as a gateway box, scale 5 on its line 1"
gw=$(start_sim gateway --gateway --pty | sed -n 's/^pty: //p')
echo "the gateway box answers on $gw"
"$ctl" --com 4 --device "$gw" --device-type 0 --trace ifack -- plr S 5 1 3 0 -- plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0
say "frames the gateway box received"
tail -n 8 "$work/frames-gateway.log"

say "the last lines of DezavOdod.log"
tail -n 25 "$work/DezavOdod.log"
say "frames the simulator received on the pty (hex)"
tail -n 6 "$work/frames-pty.log"
echo
echo "demo files are in $work"
