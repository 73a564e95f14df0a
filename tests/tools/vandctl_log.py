#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# vandctl_log.py VANDCTL VAND-SIM SIM-DATA SCRATCH
#
# vandctl log as support runs it, on a trace log that vandctl --trace made
# against vand-sim with a refused request: the entries, --json parsed back
# against the simulator's frame log, the filters, --summary, a rotated pair
# read in order, and its exit statuses.
import json
import os
import subprocess
import sys

ctl, sim, data, scratch = sys.argv[1:5]
os.makedirs(scratch, exist_ok=True)
failures = []


def run(args, cwd=scratch):
    return subprocess.run([ctl] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, cwd=cwd)


def check(ok, what):
    if not ok:
        failures.append(what)


frames_path = os.path.join(scratch, "frames.log")
log_path = os.path.join(scratch, "DezavOdod.log")
for stale in (frames_path, log_path):
    if os.path.exists(stale):
        os.remove(stale)
p = subprocess.Popen([sim, "--udp", "127.0.0.1:0", "--scale", "5", "--quiet", "--data", data, "--frame-log",
                      frames_path, "--fault", "nack@2"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
line = p.stdout.readline().decode()
assert line.startswith("udp: "), line
link = ["--udp", line[5:].strip()]
made = run(link + ["--trace", "plr", "S", "5", "1", "3", "0", "--", "bloq", "S", "5", "--", "famr", "S", "5", "0", "0"])
p.terminate()
p.wait()
check(made.returncode == 0, "the session failed: %r" % made.stderr)
with open(log_path, "rb") as f:
    log = f.read()
with open(frames_path) as f:
    frames = [l.strip() for l in f if l.strip()]

# Entries for people: the command, its code in words, the refusal under its request.
shown = run(["log", log_path])
text = shown.stdout.decode()
check(shown.returncode == 0, "log: status %d" % shown.returncode)
check("PLR S 5 1 3 0" in text and "code 0, success" in text, "log: no PLR entry: %s" % text)
check("refused (NACK)" in text and "2 sends" in text, "log: the refusal is not under its request: %s" % text)
check(b"3 exchanges" in shown.stderr and b"skipped as not the library's: 0" in shown.stderr, "log: counts: %r" % shown.stderr)

# --json: one object per exchange; its sends are the frames the simulator received.
js = run(["log", "--json", log_path])
objects = [json.loads(l) for l in js.stdout.decode().splitlines()]
check([o["operation"] for o in objects] == ["PLR", "BLOQ", "FAMR"], "json: %r" % [o.get("operation") for o in objects])
sends = [s["frame"] for o in objects for r in o["requests"] for s in r["sends"]]
check(sends == frames, "json: sends %r, frames %r" % (sends, frames))
check(objects[0]["retries"] == 1 and objects[0]["nacks"] == 1, "json: retries %r" % objects[0])
check(len(objects[0]["records"]) == 3 and objects[0]["records"][0].startswith("S 05 000001"),
      "json: records %r" % objects[0]["records"])

# Filters.
only_file = run(["log", "--json", "--file", "2", log_path])
check([json.loads(l)["operation"] for l in only_file.stdout.decode().splitlines()] == ["FAMR"], "--file 2")
errors = run(["log", "--json", "--errors", log_path])
check([json.loads(l)["operation"] for l in errors.stdout.decode().splitlines()] == ["PLR"], "--errors")
other_scale = run(["log", "--json", "--scale", "6", log_path])
check(other_scale.stdout == b"", "--scale 6 shows %r" % other_scale.stdout)
start = objects[0]["start"]
within = [json.loads(l) for l in run(["log", "--json", "--from", start, "--to", start, log_path]).stdout.splitlines()]
check(within and within[0]["operation"] == "PLR" and all(o["start"] == start for o in within),
      "--from/--to %s: %r" % (start, [o["start"] for o in within]))

# --summary: per scale.
summary = run(["log", "--summary", "--json", log_path])
scales = [json.loads(l) for l in summary.stdout.decode().splitlines()]
check(len(scales) == 1 and scales[0]["scale"] == 5 and scales[0]["exchanges"] == 3 and scales[0]["nacks"] == 1,
      "summary: %r" % scales)

# A rotated pair, given in either order, with a foreign line and a cut end:
# the .old first, then the current log.
cut = log.rfind(b"\r\n", 0, len(log) // 2) + 2
current_path = os.path.join(scratch, "rotated", "DezavOdod.log")
os.makedirs(os.path.dirname(current_path), exist_ok=True)
old_path = os.path.join(scratch, "rotated", "DezavOdod.old")
with open(old_path, "wb") as f:
    f.write(log[:cut] + b"an editor's line\r\n")
with open(current_path, "wb") as f:
    # Copied while the library wrote it: the last exit line cut short.
    f.write(log[cut:log.rfind(b"Exit ExeCmd with code") + 10])
rotated = run(["log", "--json", current_path, old_path])
again = [json.loads(l) for l in rotated.stdout.decode().splitlines()]
check([o["operation"] for o in again] == ["PLR", "BLOQ", "FAMR"], "rotated: %r" % [o["operation"] for o in again])
check(again[0]["records"] == objects[0]["records"], "rotated: records")
check(again[-1]["complete"] is False, "rotated: the cut exchange is complete")
check(b"skipped as not the library's: 1;" in rotated.stderr and b"cut short: 1" in rotated.stderr,
      "rotated: counts %r" % rotated.stderr)

# Exit statuses: a file that cannot be read, a usage error.
check(run(["log", os.path.join(scratch, "missing.log")]).returncode == 1, "missing file: status")
check(run(["log", "--from", "25:00", log_path]).returncode == 2, "bad time: status")
check(run(["log"]).returncode == 2, "no file: status")

if failures:
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)
print("vandctl log: all checks passed")
