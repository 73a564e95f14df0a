#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# vandctl_cli.py VANDCTL VAND-SIM SIM-DATA SCRATCH
#
# vandctl as scripts and people call it: its usage errors (status 2, the
# message, nothing sent), help and version on standard output, --json parsed
# back, and the same frames on the wire whether stderr is a terminal or not.
import json
import os
import pty
import socket
import subprocess
import sys
import time

ctl, sim, data, scratch = sys.argv[1:5]
os.makedirs(scratch, exist_ok=True)
failures = []


def run(args, stdin=None, env=None, stderr=subprocess.PIPE):
    return subprocess.run([ctl] + args, input=stdin, stdout=subprocess.PIPE, stderr=stderr,
                          env=env, timeout=60)


# A UDP socket that plays the scale: a usage error must send it nothing.
listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.bind(("127.0.0.1", 0))
listener.setblocking(False)
link = ["--udp", "127.0.0.1:%d" % listener.getsockname()[1]]
folder = os.path.join(scratch, "folder")
os.makedirs(folder, exist_ok=True)

USAGE = [
    # arguments, message on stderr
    (["nosuch", "S", "5"], "no export named 'nosuch'"),
    (["plr", "S", "5"], "missing first; usage: plr MODE SCALE FIRST LAST [SELECTOR]"),
    (["plr", "S", "5", "1"], "missing last"),
    (["bloq", "S"], "missing scale"),
    (["bloq", "S", "5", "6"], "too many arguments ('6')"),
    (["bloq", "S", "4294967301"], "bloq scale: 4294967301 is out of range"),
    (["bloq", "S", "-2147483649"], "out of range"),
    (["bloq", "S", "5x"], "bloq scale: '5x' is not a number"),
    (["bloq", "S", ""], "is not a number"),
    (["car", "S", "5", "0", "2000000000"], "2000000001 records are too many for one read"),
    (["plr", "S", "5", "1", "1000", "300"], "211000 records are too many"),
    (["cfgmw", "S", "5", "1", "@" + folder], "not a regular file"),
    (["cfgmw", "S", "5", "1", "@" + os.path.join(scratch, "missing")], "No such file or directory"),
    (["setparams", "1,2,3,4,5"], "at most four values"),
    (["bloq", "S", "5", "--", "plr", "S", "5"], "missing first"),
    (["--bogus", "bloq", "S", "5"], "unknown option '--bogus'"),
    (["--baud", "9601", "bloq", "S", "5"], "not a speed"),
    (["--baud", "9600", "bloq", "S", "5"], "--udp excludes --baud"),
    (["--device", "/dev/null", "bloq", "S", "5"], "--device excludes --udp"),
    (["--password-env", "VANDCTL_NO_SUCH_VARIABLE", "pass", "S", "5"], "the environment has no"),
    ([], "no export given"),
    (["help", "nosuch"], "no export named 'nosuch'"),
    (["--password-file", os.path.join(scratch, "missing"), "pass", "S", "5"], "cannot read the password"),
    (["--password-env", "HOME", "--password-stdin", "pass", "S", "5"], "give one of"),
    (["pass", "S", "5", "-", "--", "cfgmw", "S", "5", "1", "-"], "standard input can be read only once"),
]
for args, message in USAGE:
    # Cases that name their own link options go without the listener's.
    full = args if args[:1] == ["--baud"] and args[1] == "9601" else link + args
    r = run(full)
    err = r.stderr.decode(errors="replace")
    if r.returncode != 2 or message not in err or r.stdout:
        failures.append("%s: status %d, stderr %r, stdout %r" % (args, r.returncode, err, r.stdout[:200]))
    try:
        sent = listener.recv(2048)
        failures.append("%s: sent %r before refusing" % (args, sent))
    except BlockingIOError:
        pass

# Serial settings without a serial port, with no link at all.
r = run(["--baud", "9600", "bloq", "S", "5"])
if r.returncode != 2 or b"need --com or --device" not in r.stderr:
    failures.append("--baud alone: %d %r" % (r.returncode, r.stderr))

# Help and version go to standard output with status 0.
for args, expect in ((["--help"], "--password-file"), (["help"], "--json"),
                     (["help", "plr"], "usage: vandctl [options] plr MODE SCALE FIRST LAST [SELECTOR]"),
                     (["bloq", "--help"], "usage: vandctl [options] bloq MODE SCALE\n"),
                     (["--version"], "vandctl 1.")):
    r = run(args)
    if r.returncode != 0 or expect not in r.stdout.decode() or r.stderr:
        failures.append("%s: status %d, stdout %r, stderr %r" % (args, r.returncode, r.stdout[:300], r.stderr))

# help EXPORT says what every export it knows does, and what each number means.
for name in [line.split()[0] for line in run(["--list"]).stdout.decode().splitlines() if line.strip()]:
    r = run(["help", name])
    if r.returncode == 2 and b"does not run over a libvand handle" in r.stderr:
        continue
    lines = r.stdout.decode().splitlines()
    if r.returncode != 0 or len(lines) < 2 or not lines[1].startswith(name + ": ") or \
            any(line.endswith((" a number", " mode: S or T")) for line in lines[2:]):
        failures.append("help %s: status %d, stdout %r" % (name, r.returncode, r.stdout[:300]))

# The serial devices of this machine, whatever they are.
r = run(["--list-ports"])
if r.returncode != 0:
    failures.append("--list-ports: %d %r" % (r.returncode, r.stderr))

# A port that cannot be opened: its device and the system's reason. Every
# device type but 0 opens a Direct line, so each comes that far.
for device_type in ([], ["--device-type", "2"], ["--device-type", "7"], ["--device-type", "-1"]):
    r = run(["--device", os.path.join(scratch, "no-such-tty")] + device_type + ["bloq", "S", "5"])
    if r.returncode != 1 or b"vand_open_serial" not in r.stderr + r.stdout or \
            (os.path.join(scratch, "no-such-tty") + ": No such file or directory").encode() not in r.stderr:
        failures.append("--device missing %r: %d %r" % (device_type, r.returncode, r.stderr))


def start_sim(log, *more):
    p = subprocess.Popen([sim, "--udp", "127.0.0.1:0", "--scale", "5", "--quiet", "--data", data,
                          "--frame-log", log] + list(more), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = p.stdout.readline().decode()
    assert line.startswith("udp: "), line
    return p, ["--udp", line[5:].strip()]


# --json: one object per command, parsed back.
password_file = os.path.join(scratch, "password")
with open(password_file, "w") as f:
    f.write("123456\n")
p, simlink = start_sim(os.path.join(scratch, "json-frames.log"))
# Scale 7 does not answer: a failed command amid the others.
r = run(simlink + ["--json", "--password-file", password_file, "--timeout", "100", "--retries", "0",
                   "plr", "S", "5", "1", "3", "--", "pass", "S", "5", "--", "bloq", "S", "7"])
objects = [json.loads(line) for line in r.stdout.decode().splitlines()]
if r.returncode != 1 or [o["export"] for o in objects] != ["vand_open_udp", "plr", "pass", "bloq"]:
    failures.append("json: status %d, %r" % (r.returncode, objects))
else:
    link_o, plr_o, pass_o, lotr_o = objects
    records = plr_o["records"]
    if (plr_o["code"], plr_o["ok"], plr_o["arguments"]) != (0, True, ["S", "5", "1", "3"]) \
            or [x["record"] for x in records] != ["000001", "000002", "000003"] \
            or records[2]["fields"][2] != "BANANAS" or records[0]["fields"][3] != "001250" \
            or len(plr_o["lines"]) != 3 or records[0]["scale"] != "05":
        failures.append("json plr: %r" % plr_o)
    if pass_o["arguments"] != ["S", "5", "***"] or pass_o["code"] != 0 or "123456" in r.stdout.decode():
        failures.append("json pass: %r" % pass_o)
    if lotr_o["ok"] or lotr_o["code"] != 3 or "no reply" not in lotr_o["meaning"]:
        failures.append("json failed command: %r" % lotr_o)
p.terminate()
p.wait()
with open(os.path.join(scratch, "json-frames.log")) as f:
    frames = f.read()
if " 4f ** ** ** " not in frames:
    failures.append("the password frame is not in the frame log:\n" + frames)

# Texts with blanks of their own stay one field: a PLU's name, a whole-text record.
plu = os.path.join(scratch, "plu.txt")
with open(plu, "w") as f:
    f.write("S 05 000003 0 0 RED  APPLES              000995 01 00000205 1 0 0 0\n")
text = os.path.join(scratch, "text.txt")
with open(text, "w") as f:
    f.write("S 05 07   GOOD  MORNING          \n")
p, simlink = start_sim(os.path.join(scratch, "text-frames.log"))
r = run(simlink + ["--json", "plw", "S", "5", "3", "3", "@" + plu, "--", "plr", "S", "5", "3", "3",
                   "--", "caw", "S", "5", "7", "7", "@" + text, "--", "car", "S", "5", "7", "8"])
p.terminate()
p.wait()
objects = [json.loads(line) for line in r.stdout.decode().splitlines()]
fields = [[x["fields"] for x in o.get("records", [])] for o in objects]
if r.returncode != 0 or fields[2] != [["0", "0", "RED  APPLES", "000995", "01", "00000205", "1", "0", "0", "0"]] \
        or fields[4] != [["  GOOD  MORNING"], [""]] or [x["record"] for x in objects[4]["records"]] != ["07", "08"]:
    failures.append("json text fields: %d %r" % (r.returncode, objects))

# JSON is UTF-8 that a strict reader takes, whatever the locale, with --raw
# too; the name reads as written, or with --raw each byte as its own code
# point (the florin sign is byte 0x83, which the scales' code page has too).
name = "\u00c7A\u00c9 \u00f1\u00ff\u0192"
plu_line = "S 05 000004 1 1 %-24s 001500 05 00000211 0 1 0 0" % name
p, simlink = start_sim(os.path.join(scratch, "json-text-frames.log"))
r = run(simlink + ["plw", "S", "5", "4", "4", plu_line], env=dict(os.environ, LC_ALL="C.UTF-8"))
if r.returncode != 0:
    failures.append("plw of %r: %d %r" % (plu_line, r.returncode, r.stderr))
for locale in ("C.UTF-8", "C"):
    for raw in ([], ["--raw"]):
        r = run(simlink + raw + ["--json", "plr", "S", "5", "4", "4"], env=dict(os.environ, LC_ALL=locale))
        try:
            plr_o = [json.loads(line) for line in r.stdout.decode("utf-8", "strict").splitlines()][1]
            shown = name.replace("\u0192", "\x83") if raw else name
            if plr_o["lines"] != [plu_line.replace(name, shown)] or plr_o["records"][0]["fields"][2] != shown:
                failures.append("json text (%s %s): %r" % (locale, raw, plr_o))
        except (UnicodeDecodeError, ValueError, IndexError) as e:
            failures.append("json text (%s %s): %s in %r" % (locale, raw, e, r.stdout))
p.terminate()
p.wait()

# The password from standard input reaches the scale as the nibbles it gives.
log = os.path.join(scratch, "stdin-frames.log")
p, simlink = start_sim(log, "--show-secrets")
r = run(simlink + ["--password-stdin", "pass", "S", "5"], stdin=b"987654\n")
p.terminate()
p.wait()
with open(log) as f:
    frames = f.read()
if r.returncode != 0 or b"warning" in r.stderr or " 4f 98 76 54 " not in frames:
    failures.append("--password-stdin: %d %r" % (r.returncode, r.stderr))

# The same command with stderr on a terminal and not: the same frames.
logs = []
for terminal in (False, True):
    log = os.path.join(scratch, "frames-%s.log" % terminal)
    p, simlink = start_sim(log)
    if terminal:
        master, slave = pty.openpty()
        r = run(simlink + ["plr", "S", "5", "1", "3"], stderr=slave)
        os.close(slave)
        os.close(master)
    else:
        r = run(simlink + ["plr", "S", "5", "1", "3"])
    p.terminate()
    p.wait()
    if r.returncode != 0 or r.stdout.decode().count("\n") != 3:
        failures.append("plr (terminal %s): %d %r" % (terminal, r.returncode, r.stdout))
    with open(log) as f:
        logs.append(f.read())
if logs[0] != logs[1] or not logs[0]:
    failures.append("frames differ with a terminal:\n%s---\n%s" % (logs[0], logs[1]))

for f in failures:
    print("FAIL:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
