#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Wine test program against a vand-sim of its own.
#
#   run_wine_sim.sh --run-wine RUN_WINE.SH --prefix DIR --workdir DIR --copy FILE... \
#                   --program NAME.exe --link serial|gateway|survey|gateway-survey|gateway-faults|udp \
#                   [--com N] [--scale S] \
#                   -- SIM ARGS...
#
# Starts SIM ARGS (vand-sim with its pty or UDP options), takes the first line
# it prints ("pty: /dev/pts/N" or "udp: 127.0.0.1:PORT"), maps COM<N> of the
# Wine prefix to that pty for every link but udp, runs "NAME.exe LINK N S" or
# "NAME.exe udp PORT S" through run_wine.sh, and stops the simulator again.
# Exits with the program's status, or 77 (skip) when something is missing.
set -u

run_wine=""
prefix=""
workdir=""
program=""
link=""
com=5
scale=1
copies=()
while [ $# -gt 0 ]; do
  case "$1" in
    --run-wine) run_wine=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --workdir) workdir=$2; shift 2 ;;
    --copy) copies+=(--copy "$2"); shift 2 ;;
    --program) program=$2; shift 2 ;;
    --link) link=$2; shift 2 ;;
    --com) com=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "run_wine_sim.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "run_wine_sim.sh: no simulator command given" >&2; exit 2; }
if [ ! -x "$1" ]; then
  echo "run_wine_sim.sh: $1 is missing; skipping" >&2
  exit 77
fi

# The prefix first: the COM mapping goes into it.
"$run_wine" --prefix "$prefix" --setup || exit $?

sim_out=$workdir.sim.out
sim_log=$workdir.sim.log
mkdir -p "$(dirname "$workdir")"
: >"$sim_out"
"$@" >"$sim_out" 2>"$sim_log" </dev/null &
sim_pid=$!
stop_sim() {
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
}
trap stop_sim EXIT

# The first line names the simulator's end of the link.
first=""
for _ in $(seq 1 200); do
  if [ "$(wc -l <"$sim_out")" -ge 1 ]; then
    first=$(head -n 1 "$sim_out")
    break
  fi
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
case "$link:$first" in
  serial:"pty: "* | gateway:"pty: "* | survey:"pty: "* | gateway-survey:"pty: "* | gateway-faults:"pty: "*)
    pty=${first#pty: }
    [ -e "$pty" ] || { echo "run_wine_sim.sh: $pty does not exist" >&2; exit 1; }
    ln -sfn "$pty" "$prefix/dosdevices/com$com"
    args=("$link" "$com" "$scale")
    ;;
  udp:"udp: "* | mistakes:"udp: "*)
    port=${first##*:}
    args=("$link" "$port" "$scale")
    ;;
  *)
    echo "run_wine_sim.sh: unexpected first line from the simulator: '$first'" >&2
    cat "$sim_log" >&2
    exit 1
    ;;
esac

"$run_wine" --prefix "$prefix" --workdir "$workdir" --timeout 120 "${copies[@]}" -- "$program" "${args[@]}"
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "--- simulator output" >&2
  cat "$sim_out" "$sim_log" >&2
fi
[ "$link" != udp ] && rm -f "$prefix/dosdevices/com$com"
exit "$rc"
