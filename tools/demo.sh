#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo session of ./dev demo: a simulated scale on a pty and on UDP, and
# one behind a simulated gateway box, with a short vandctl session against
# each; then a survey of a simulated line of scales, Direct and through the
# gateway box, a price file pushed to a simulated shop of scales at once, and
# the scale service keeping a shop of eight scales' prices right, and a
# chain's head office sending prices to two stores over an MQTT broker.
# Each step says what it shows. Bold headings only on a terminal; piped, the
# output is plain text. The simulators and the demo's folder are gone when it
# ends, however it ends. Usage: tools/demo.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
sim="$build/tools/sim/vand-sim"
ctl="$build/tools/vandctl/vandctl"
work=$(mktemp -d "${TMPDIR:-/tmp}/vanddll-demo.XXXXXX")

# The simulators start inside command substitutions, whose variables do not
# reach this shell, and are then no children of it: each leaves its process
# id in a file, and the clean-up waits until each has gone before it removes
# the folder.
cleanup() {
  local f p state pids=()
  for f in "$work"/*.pid; do
    [ -s "$f" ] && pids+=("$(cat "$f")")
  done
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null || true
  done
  for p in "${pids[@]}"; do
    for _ in $(seq 100); do
      state=$(cut -d' ' -f3 "/proc/$p/stat" 2>/dev/null) || break
      [ "$state" = Z ] && break
      sleep 0.05
    done
  done
  wait 2>/dev/null || true
  cd /
  rm -rf "$work"
}
trap cleanup EXIT
# A signal ends the script through exit, so that the clean-up runs.
trap 'exit 130' INT
trap 'exit 143' TERM
cd "$work"

if [ -t 1 ] && [ -z "${NO_COLOR:-}" ] && [ "${TERM:-dumb}" != dumb ]; then
  bold=$'\033[1m' normal=$'\033[0m'
else
  bold='' normal=''
fi
say() { printf '\n%s== %s%s\n' "$bold" "$*" "$normal"; }
# Output of the tools, indented under the words about it, without the CR of
# the scales' CR LF line ends.
show() { tr -d '\r' | sed 's/^/  /'; }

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

# The fields of one PLU line, by their fixed columns.
explain_plu() {
  local l=$1 price=${1:41:6} money=''
  if [[ $price =~ ^[0-9]+$ ]]; then
    money=": $((10#$price)) ($((10#$price / 100)).$(printf '%02d' $((10#$price % 100))) with two decimals)"
  fi
  printf '  %-10s %s\n' \
    "${l:0:1}" "the mode the scale was addressed in (S or T)" \
    "${l:2:2}" "the scale's number" \
    "${l:5:6}" "the PLU number" \
    "${l:12:3}" "two flag digits the scale keeps with the PLU" \
    "${l:16:10}" "the name (24 characters, padded with blanks)" \
    "$price" "the price in the smallest unit of money$money" \
    "${l:48:2}" "a setting of two digits" \
    "${l:51:8}" "the PLU's code, eight digits" \
    "${l:60:7}" "four more setting digits"
}

# Addresses as ranges: "3 4 5 7" gives " 3-5 7".
ranges() {
  local out='' a='' b='' n
  for n in "$@" ''; do
    if [ -n "$n" ] && [ -n "$b" ] && [ "$n" -eq $((b + 1)) ]; then
      b=$n
      continue
    fi
    if [ -n "$a" ]; then
      if [ "$a" = "$b" ]; then out+=" $a"; else out+=" $a-$b"; fi
    fi
    a=$n b=$n
  done
  echo "${out:- none}"
}

# What a survey's string of scale kinds says, address by address; FIRST is
# the address of its first character (ltest starts at 1, analin at 0, whose
# first character stands for no scale).
explain_kinds() {
  local first=$1 kinds=$2 i m=() s=() none=()
  for ((i = 0; i < ${#kinds}; i++)); do
    case ${kinds:i:1} in
      M) m+=($((first + i))) ;;
      S) s+=($((first + i))) ;;
      *) [ $((first + i)) -eq 0 ] || none+=($((first + i))) ;;
    esac
  done
  echo "  M scales at:$(ranges "${m[@]}")"
  echo "  S scales at:$(ranges "${s[@]}")"
  echo "  no answer (or not asked) at:$(ranges "${none[@]}")"
}

# analin's three texts in words: the S entries found, the kinds, and a line
# per scale that answered (the name may hold blanks; nine fields follow it).
explain_survey() {
  local l t n kind what entries=()
  while IFS= read -r l; do
    case $l in
      S[0-9]\>L[0-9]p5) entries+=("S entry ${l:1:1} on line ${l:4:1}") ;;
      T\ *)
        read -r -a t <<<"$l"
        n=${#t[@]}
        kind=${t[n - 3]}
        what="kind $kind"
        if [[ $kind =~ ^[0-9][0-9]$ ]]; then
          if [ $((10#$kind)) -ge 90 ]; then what="an M scale (kind $kind)"
          elif [ $((10#$kind)) -ge 80 ]; then what="an M scale of S entry $((10#$kind - 80)) (kind $kind)"
          else what="an S scale (kind $kind)"
          fi
        fi
        echo "  scale ${t[1]} \"${t[*]:2:n-11}\": $what; set-up numbers ${t[*]:n-9:6} ${t[*]:n-2}"
        ;;
      *) [[ $l =~ ^[0MS]+$ ]] && explain_kinds 0 "$l" ;;
    esac
  done
  local list=none
  [ ${#entries[@]} -eq 0 ] || { printf -v list '%s, ' "${entries[@]}"; list=${list%, }; }
  echo "  S entries found: $list"
}

# The trace log's entries from the last one whose text is DESCRIPTION (a
# command's first entry) to the end, each whole. An entry begins with its
# number and time; one whose text held a line break (a line of the scale's
# data) goes on over the next lines of the file, and is shown as one line with
# <CR><LF> where the break was. Control bytes are shown by name.
trace_from() {
  LC_ALL=C awk -v description="|$1" '
    BEGIN { RS = "\r\n" }
    /^[0-9]+:[0-9][0-9]:[0-9][0-9]:[0-9][0-9],[0-9][0-9][0-9]\|/ {
      n++; entry[n] = $0
      if (substr($0, length($0) - length(description) + 1) == description) first = n
      next
    }
    n > 0 { entry[n] = entry[n] "<CR><LF>" $0 }
    END {
      for (i = (first ? first : 1); i <= n; i++) {
        e = entry[i]
        gsub(/\r/, "<CR>", e); gsub(/\n/, "<LF>", e); gsub(/\002/, "<STX>", e); gsub(/\003/, "<ETX>", e)
        gsub(/\004/, "<EOT>", e); gsub(/\006/, "<ACK>", e); gsub(/\025/, "<NAK>", e)
        gsub(/[\001-\037\177]/, "?", e)
        print "  " e
      }
    }' "$2"
}

say "A simulated scale on a serial line"
pty=$(start_sim pty | sed -n 's/^pty: //p')
cat <<EOF
vand-sim plays scale number 5 with the sample data of tools/sim/data. It
answers on the pseudo-terminal $pty as a scale answers on a serial
cable (a real one: vandctl --device /dev/ttyUSB0, or --com N). vandctl runs
any function of the library by its name; --trace writes the library's trace
log, DezavOdod.log, shown at the end.
EOF

say "Read PLUs 1 to 5 (plr S 5 1 5)"
"$ctl" --device "$pty" --trace plr S 5 1 5 0 >plus.txt
show <plus.txt
echo "Each line is one PLU, an article the scale sells, in fixed columns. The first:"
explain_plu "$(head -n 1 plus.txt | tr -d '\r')"

say "Change PLU 3's name and price (plw), then read it back"
line=$(sed -n '3p' plus.txt | tr -d '\r')
# Fixed positions of the PLU line: the name at 16-39, the price at 41-46.
changed="${line:0:16}$(printf '%-24s' 'DEMO PEARS') 000399${line:47}"
printf '%s\r\n' "$changed" >plu3.txt
echo "A write takes the same line back, column for column. Sent:"
show <plu3.txt
"$ctl" --device "$pty" --trace plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0 >readback.txt
echo "Read back from the scale, now with the new name and price 3.99:"
show <readback.txt

say "Block the scale (bloq S 5)"
"$ctl" --device "$pty" --trace bloq S 5
echo "bloq is one of the single commands (clrgt clears totals, pass sets the"
echo "password): it blocks scale 5; vandctl ending with status 0 means the scale took it."

say "The same scale over the network (UDP)"
udp=$(start_sim udp --udp 127.0.0.1:0 | sed -n 's/^udp: //p')
cat <<EOF
vand-sim now answers on UDP at $udp, as a scale with a network port
does (port 4001 unless given). Read PLUs 1 to 3, write PLU 3, read it back:
EOF
"$ctl" --udp "$udp" --trace plr S 5 1 3 0 -- plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0 | show

say "Through a gateway box, scale 5 on the box's line 1"
gw=$(start_sim gateway --gateway --pty | sed -n 's/^pty: //p')
cat <<EOF
A gateway box joins several lines of scales to one serial port of the PC;
--device-type 0 makes the library talk to the box ($gw), which
passes each command on to its scale. The same session:
EOF
"$ctl" --device "$gw" --device-type 0 --trace plr S 5 1 3 0 -- plw S 5 3 3 @plu3.txt -- plr S 5 3 3 0 | show
cat <<'EOF'
The last frames the box received from the PC, its control bytes by name: the
write of PLU 3 (a header, the line, <EOT> for its end), the read of PLU 3,
and the PC's <ACK> for each answer of the box:
EOF
tail -n 8 "$work/frames-gateway.log" | show

say "Which scales are on a line (ltest)"
# Scale 1 is an M scale of S entry 2; every scale counts four on the line, so
# the survey also waits for address 4: with these time-outs (a Direct line
# counts whole seconds) one second.
sim_scales=(--data "$root/tools/sim/line-data" --scale 1 --scale 2 --scale 3)
line=$(start_sim line | sed -n 's/^pty: //p')
cat <<'EOF'
A line of three simulated scales, 1 to 3, whose set-up says the line has four.
ltest asks address after address for its configuration, as many as the
scales that answer say the line holds, and gives one character per address,
from address 1: M an M scale, S an S scale, 0 no answer (the last one is
never asked). Address 4 stays silent, so the survey waits one time-out for it.
EOF
ltest=$("$ctl" --device "$line" --timeout 100 --retries 0 ltest | tr -d '\r')
echo "  $ltest"
explain_kinds 1 "$ltest"

say "What the scales on the line are (analin)"
cat <<'EOF'
analin asks the same addresses and reads each scale's name and set-up as well.
It gives ten S-entry lines (S<d>>L<line>p5 where S entry d was found, on
line 0 for a Direct line; S<d>>L?p? where not: an M scale of kind 80 + d
marks entry d), one character per address from address 0, and a line per
scale that answered: T, its number, its name and nine set-up numbers.
EOF
"$ctl" --device "$line" --timeout 100 --retries 0 analin >survey.txt
show <survey.txt
echo "In words:"
tr -d '\r' <survey.txt | explain_survey

say "The survey through the gateway box"
sim_scales=(--data "$root/tools/sim/line-data")
gwline=$(start_sim gateway-line --gateway --pty --line 1:1,2 --line 2:3 | sed -n 's/^pty: //p')
cat <<'EOF'
The same three scales behind a gateway box: scales 1 and 2 on its line 1,
scale 3 on its line 2. The box first tells which scales each of its lines
has; the S-entry lines count the box's lines from 0, and a scale k on its
second line is numbered k + 9, so scale 3 there shows as scale 12.
EOF
"$ctl" --device "$gwline" --device-type 0 --timeout 300 --retries 1 analin >survey-gateway.txt
show <survey-gateway.txt
echo "In words:"
tr -d '\r' <survey-gateway.txt | explain_survey

say "Push a price file to a shop of 8 scales at once; the eighth is switched off"
"$sim" --data "$root/tools/sim/data" --scale 5 --udp 127.0.0.1:0 --count 8 --reply-delay 2 --fault-on 8:silence \
  --pid-file "$work/sim-fleet.pid" >"$work/sim-fleet.out" 2>"$work/sim.err" &
for _ in $(seq 100); do
  [ "$(grep -c '^udp: ' "$work/sim-fleet.out")" -ge 8 ] && break
  sleep 0.05
done
hosts=$(sed -n 's/^udp: //p' "$work/sim-fleet.out" | paste -sd, -)
sed "3s/.*/$(tr -d '\r' <plu3.txt)\r/" plus.txt >prices.txt
cat <<'EOF'
vandctl push writes the five PLU lines of a file (PLU 3 changed) to every
scale at once, here 8 simulated scales on UDP that answer after 2 ms. Its
table: per scale the lines SENT and confirmed, SKIPPED (for another scale or
record range), REFUSED (by the library, never sent), UNCONFIRMED (sent, but
no answer in time: read it back to know), NOT-TRIED (after one that failed),
the time it took and the result. One scale does not answer: push says so in
its row and in its exit status.
EOF
status=0
"$ctl" push --udp "$hosts" --file prices.txt --timeout 1000 --retries 0 || status=$?
echo "push: exit status $status"

say "Pull PLUs 1 to 5 back from the first two scales, one file each"
"$ctl" pull --udp "$(cut -d, -f1,2 <<<"$hosts")" --op plr --scale 5 --first 1 --last 5 --out "$work/pulled"
echo "The changed PLU 3 in each scale's file:"
cat "$work"/pulled/*.txt | grep 'DEMO PEARS' | show

say "The trace log, DezavOdod.log"
cat <<'EOF'
Each entry: its number, the time, what it is (| I| a step of the command,
|IS| |IR| of sending and receiving, |DS| |DR| the bytes sent and received,
| E| an error), the depth of the layer (6 the command, 1 the port), the
function and the text. The entries of the last command, the read of PLU 3
through the gateway box, to the closing of the port; where the scale's line
held its CR LF, the entry shows <CR><LF>:
EOF
trace_from "PLR S 5 3 3 0" "$work/DezavOdod.log"

say "The frames the simulated scale received on the serial line, in hex"
echo "Each line is one request of the Direct protocol: 7c opens it, 7d closes it."
tail -n 6 "$work/frames-pty.log" | show
vandd="$build/tools/vandd/vandd"
if [ -x "$vandd" ]; then
  say "The scale service: a price file dropped into its hot folder reaches 8 scales, one switched off"
  # Seven scales now; the eighth's port is found free and kept for later.
  sim_scales=(--data "$root/tools/sim/data" --scale 5)
  "$sim" --data "$root/tools/sim/data" --scale 5 --udp 127.0.0.1:0 --count 7 --reply-delay 2 \
    --pid-file "$work/sim-shop.pid" >"$work/sim-shop.out" 2>"$work/sim.err" &
  eighth=$(start_sim probe --udp 127.0.0.1:0 | sed -n 's/^udp: 127.0.0.1://p')
  kill "$(cat "$work/sim-probe.pid")"
  for _ in $(seq 100); do
    [ "$(grep -c '^udp: ' "$work/sim-shop.out")" -ge 7 ] && break
    sleep 0.05
  done
  mapfile -t ports < <(sed -n 's/^udp: 127.0.0.1://p' "$work/sim-shop.out")
  ports+=("$eighth")
  {
    printf '[service]\ndata_dir = "%s"\n' "$work/vandd"
    printf '[jobs]\nretry_min = 1\nretry_max = 2\ntimeout_ms = 300\nretries = 0\n'
    printf '[status]\nprobe_interval = 1\n'
    for i in "${!ports[@]}"; do
      printf '[[scale]]\nname = "shop-%d"\nlink = "udp://127.0.0.1:%s"\nnumber = 5\ngroups = ["shop"]\n' \
        $((i + 1)) "${ports[$i]}"
    done
  } >vandd.toml
  "$vandd" --check-config vandd.toml | show
  "$vandd" --config vandd.toml 2>"$work/vandd.log" &
  echo $! >"$work/vandd.pid"
  for _ in $(seq 100); do
    grep -q ' vandd started' "$work/vandd.log" && break
    sleep 0.05
  done
  cat <<'EOF'
vandd runs over eight scales (shop-1 to shop-8, group "shop"); shop-8 is
switched off. The price file is the five PLU lines with scale 00: a
shop-wide file, which each scale gets under its own number. It is written
under a temporary name and renamed into DATA/incoming/, as a back office
does it; the service takes it, and its log says, one line per event, what
became of each scale:
EOF
  sed 's/^S 05/S 00/' prices.txt >"$work/vandd/incoming/.prices.txt.tmp"
  mv "$work/vandd/incoming/.prices.txt.tmp" "$work/vandd/incoming/prices.txt"
  for _ in $(seq 200); do
    [ "$(grep -c 'job 1 scale shop-[0-9] done' "$work/vandd.log")" -ge 7 ] &&
      grep -q 'job 1 scale shop-8 waiting' "$work/vandd.log" && break
    sleep 0.05
  done
  grep -E 'job 1|hot folder|offline' "$work/vandd.log" | cut -d' ' -f2- | show

  say "The eighth scale is switched on: its waiting job goes at once"
  start_sim shop-8 --udp "127.0.0.1:$eighth" >/dev/null
  for _ in $(seq 200); do
    [ -s "$work/vandd/done/prices.txt.report.txt" ] && break
    sleep 0.05
  done
  grep -E 'shop-8 (online|done)|job 1 write' "$work/vandd.log" | cut -d' ' -f2- | show
  echo "The file went to DATA/done/ with its report beside it:"
  show <"$work/vandd/done/prices.txt.report.txt"

  say "Verify: every scale's records read back and compared with the price file"
  cat <<'EOF'
A file whose header says "# kind: verify" is the master to compare with:
each scale's records are read back and compared field by field; the report
lists, per scale, each record that differs and how.
EOF
  { echo "# kind: verify"; sed 's/^S 05/S 00/' prices.txt; } >"$work/vandd/incoming/.verify.txt.tmp"
  mv "$work/vandd/incoming/.verify.txt.tmp" "$work/vandd/incoming/verify.txt"
  for _ in $(seq 200); do
    [ -s "$work/vandd/done/verify.txt.report.json" ] && break
    sleep 0.05
  done
  show <"$work/vandd/done/verify.txt.report.txt"
  if grep -q '"clean": true' "$work/vandd/done/verify.txt.report.json"; then
    echo "The verify report is clean: every scale holds exactly the file's prices."
  else
    echo "The verify report lists differences:"
    show <"$work/vandd/done/verify.txt.report.json"
  fi
  kill -TERM "$(cat "$work/vandd.pid")"
  wait "$(cat "$work/vandd.pid")" 2>/dev/null || true
  rm -f "$work/vandd.pid"
fi
broker=$(command -v mosquitto || echo /usr/sbin/mosquitto)
if [ -x "$vandd" ] && [ -x "$broker" ] && "$ctl" chain --help >/dev/null 2>&1; then
  say "A chain: the head office publishes a job to two stores on an MQTT broker and gathers their reports"
  # A port nothing answers on, for a broker of the demo's own.
  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
  done
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest file %s\nuser %s\n' \
    "$port" "$work/mosquitto.log" "$(id -un)" >mosquitto.conf
  "$broker" -c mosquitto.conf 2>"$work/mosquitto.err" &
  echo $! >"$work/mosquitto.pid"
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
  done
  # Two scales for each store.
  "$sim" --data "$root/tools/sim/data" --scale 5 --udp 127.0.0.1:0 --count 4 \
    --pid-file "$work/sim-chain.pid" >"$work/sim-chain.out" 2>"$work/sim.err" &
  for _ in $(seq 100); do
    [ "$(grep -c '^udp: ' "$work/sim-chain.out")" -ge 4 ] && break
    sleep 0.05
  done
  mapfile -t ports < <(sed -n 's/^udp: 127.0.0.1://p' "$work/sim-chain.out")
  for n in 1 2; do
    {
      printf '[service]\ndata_dir = "%s"\n' "$work/store-$n"
      printf '[jobs]\nretry_min = 1\nretry_max = 2\ntimeout_ms = 300\nretries = 0\n'
      printf '[chain]\nhost = "127.0.0.1"\nport = %s\nchain = "north"\nstore = "store-%s"\n' "$port" "$n"
      for i in 0 1; do
        printf '[[scale]]\nname = "scale-%d"\nlink = "udp://127.0.0.1:%s"\nnumber = 5\ngroups = ["shop"]\n' \
          $((i + 1)) "${ports[$((2 * (n - 1) + i))]}"
      done
    } >"store-$n.toml"
    "$vandd" --config "store-$n.toml" 2>"$work/store-$n.log" &
    echo $! >"$work/store-$n.pid"
  done
  chain=(--broker "127.0.0.1:$port" --chain north)
  # A store is known to the broker once its scales are: it has subscribed by then.
  for _ in $(seq 40); do
    [ "$("$ctl" chain status "${chain[@]}" --json none | grep -c '"store": ')" -ge 2 ] && break
    sleep 0.1
  done
  cat <<EOF
A mosquitto broker on 127.0.0.1:$port, and two stores of the chain "north",
each a vandd over two scales of its own, subscribed to their job topics.
The head office publishes the price file for every store's group "shop"
(vandctl chain publish prints the job's id), then gathers the stores'
reports into one table (vandctl chain status: exit status 0 when every
store's scales have the job):
EOF
  job=$("$ctl" chain publish "${chain[@]}" --all --targets shop --file prices.txt --id prices-demo -q)
  echo "  job: $job"
  status=0
  "$ctl" chain status "${chain[@]}" --wait 10 "$job" >"$work/chain-status.txt" || status=$?
  show <"$work/chain-status.txt"
  echo "  exit status: $status"
  for f in store-1 store-2 mosquitto; do
    kill -TERM "$(cat "$work/$f.pid")"
    wait "$(cat "$work/$f.pid")" 2>/dev/null || true
    rm -f "$work/$f.pid"
  done
fi
echo
echo "Done: the simulators are stopped and the demo's files removed."
