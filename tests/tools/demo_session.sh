#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# demo_session.sh DEMO BUILD_DIR SCRATCH
#
# The demo of ./dev demo, piped as a script or a log would take it: it ends
# well, its output is plain text (no escape sequences or other control bytes),
# the trace log's entries are shown whole, and neither its folder nor a
# simulator outlives it, also when it is stopped halfway.
set -u
demo=$1 build=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/tmp"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# What the demo leaves behind in its TMPDIR: files, and simulators whose
# arguments name it.
leftovers() {
  local what=$1 c args
  [ -z "$(ls -A "$scratch/tmp")" ] || fail "$what: left in TMPDIR: $(ls -A "$scratch/tmp")"
  for c in /proc/[0-9]*/cmdline; do
    mapfile -d '' args 2>/dev/null <"$c" || continue
    [[ ${args[0]:-} == */vand-sim && "${args[*]}" == *"$scratch/tmp/"* ]] &&
      fail "$what: a simulator still runs: ${args[*]}"
  done
}

out=$scratch/demo.out
TMPDIR=$scratch/tmp "$demo" "$build" >"$out" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || { fail "the demo ended with status $status"; cat "$out"; }
leftovers "after the demo"
if LC_ALL=C grep -n '[^[:print:]]' "$out" >"$scratch/unprintable"; then
  fail "the piped output holds control bytes:"
  LC_ALL=C sed 's/[^[:print:]]/<?>/g' "$scratch/unprintable"
fi
# Under the trace log's heading, every line until the next heading is one
# entry of the log, from its number on.
awk '/^== The trace log/ { inside = 1; next } /^== / { inside = 0 }
     inside && /^  / { shown++; if ($0 !~ /^  [0-9][0-9][0-9][0-9]+:[0-9][0-9]:/) { print "a piece of an entry: " $0; bad = 1 } }
     END { if (shown == 0) { print "no trace log entries shown"; bad = 1 } exit bad }' "$out" || fail "the trace log's entries are not shown whole"

# Stopped while a simulator runs: the clean-up still removes both.
TMPDIR=$scratch/tmp "$demo" "$build" >"$scratch/stopped.out" 2>&1 </dev/null &
pid=$!
for _ in $(seq 200); do
  compgen -G "$scratch/tmp/vanddll-demo.*/sim-udp.pid" >/dev/null && break
  sleep 0.05
done
compgen -G "$scratch/tmp/vanddll-demo.*/sim-udp.pid" >/dev/null || fail "the stopped demo never started its UDP simulator"
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -ne 0 ] || fail "the stopped demo ended with status 0"
leftovers "after the stopped demo"

[ "$failed" -eq 0 ] && echo "demo session: plain output, whole trace entries, nothing left behind"
exit "$failed"
