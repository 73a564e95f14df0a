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
    (["-v", "-q", "bloq", "S", "5"], "excludes"),
    (["--password-env", "VANDCTL_NO_SUCH_VARIABLE", "pass", "S", "5"], "the environment has no"),
    ([], "no export given"),
    (["help", "nosuch"], "no export named 'nosuch'"),
    (["--password-file", os.path.join(scratch, "missing"), "pass", "S", "5"], "cannot read the password"),
    (["--password-env", "HOME", "--password-stdin", "pass", "S", "5"], "give one of"),
    (["pass", "S", "5", "-", "--", "cfgmw", "S", "5", "1", "-"], "standard input can be read only once"),
    # What the link cannot carry, refused before it opens.
    (["bloq", "X", "5"], "bloq mode: 'X' is not S or T"),
    (["bloq", "83", "5"], "bloq mode: '83' is not S or T"),
    (["bloq", "S", "128"], "bloq scale: 128 is outside 0 to 127"),
    (["bloq", "T", "256"], "bloq scale: 256 is outside 0 to 255"),
    (["bloq", "S", "-1"], "bloq scale: -1 is outside"),
    (["plr", "S", "5", "0", "65536"], "plr last: 65536 is outside 0 to 65535"),
    (["car", "S", "5", "-1", "3"], "car first: -1 is outside"),
    (["bloq", "S", "5", "--", "caw", "S", "5", "70000", "70000", "S 05 07 X"], "caw first: 70000 is outside"),
    (["plr", "S", "5", "1", "1", "256"], "plr selector: 256 is outside 0 to 255"),
    (["pass", "S", "5", "12345"], "pass: the password is not six decimal digits"),
    (["pass", "S", "5", "12345a"], "pass: the password is not six decimal digits"),
    (["label_er", "S", "5", "10"], "label_er label: 10 is outside 0 to 9"),
    (["clrgt", "S", "5", "8"], "clrgt value: 8 is outside 0 to 7"),
    (["--device-type", "0", "--device", "/dev/null", "bloq", "S", "100"], "bloq scale: 100 is outside 0 to 99"),
    (["--device-type", "0", "--device", "/dev/null", "pass", "S", "11", "123456"], "pass scale: 11 is outside 0 to 10"),
    (["--device-type", "0", "--device", "/dev/null", "labelr", "S", "5", "1", "x.lbl"], "labelr label: 1 is outside 0 to 0"),
]
for args, message in USAGE:
    # Cases that name their own link options go without the listener's.
    full = args if args[:2] == ["--baud", "9601"] or args[:1] == ["--device-type"] else link + args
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
                     (["help", "plw"], "\nline fields (--json): mode scale record flag_bit7 flag_bits45 name price "
                                       "byte36_bits0to5 code byte36_bits67 flag_bit0 flag_bits12 flag_bit3\n"),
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
r = run(["--list-ports", "--json"])
try:
    ports = json.loads(r.stdout)
    if r.returncode != 0 or not isinstance(ports, list) or \
            any(sorted(x) != ["description", "port"] or not isinstance(x["port"], str) for x in ports):
        failures.append("--list-ports --json: %d %r" % (r.returncode, ports))
except ValueError as e:
    failures.append("--list-ports --json: %s in %r" % (e, r.stdout))

# A port that cannot be opened: its device and the system's reason. Every
# device type but 0 opens a Direct line, so each comes that far.
for device_type in ([], ["--device-type", "2"], ["--device-type", "7"], ["--device-type", "-1"]):
    r = run(["--device", os.path.join(scratch, "no-such-tty")] + device_type + ["bloq", "S", "5"])
    if r.returncode != 3 or b"vand_open_serial" not in r.stderr + r.stdout or \
            (os.path.join(scratch, "no-such-tty") + ": No such file or directory").encode() not in r.stderr:
        failures.append("--device missing %r: %d %r" % (device_type, r.returncode, r.stderr))


def start_sim(log, *more):
    p = subprocess.Popen([sim, "--udp", "127.0.0.1:0", "--scale", "5", "--quiet", "--data", data,
                          "--frame-log", log] + list(more), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = p.stdout.readline().decode()
    assert line.startswith("udp: "), line
    return p, ["--udp", line[5:].strip()]


# --json: one document per command and nothing else (the open is none),
# parsed back: numbers as numbers, the arguments by name.
password_file = os.path.join(scratch, "password")
with open(password_file, "w") as f:
    f.write("123456\n")
p, simlink = start_sim(os.path.join(scratch, "json-frames.log"))
# Scale 7 does not answer: a failed command amid the others.
r = run(simlink + ["--json", "--password-file", password_file, "--timeout", "100", "--retries", "0",
                   "plr", "S", "5", "1", "3", "--", "pass", "S", "5", "--", "bloq", "S", "7"])
objects = [json.loads(line) for line in r.stdout.decode().splitlines()]
if r.returncode != 4 or [o["export"] for o in objects] != ["plr", "pass", "bloq"]:
    failures.append("json: status %d, %r" % (r.returncode, objects))
else:
    plr_o, pass_o, lotr_o = objects
    records = plr_o["records"]
    if (plr_o["code"], plr_o["ok"]) != (0, True) \
            or plr_o["arguments"] != {"mode": "S", "scale": 5, "first": 1, "last": 3, "selector": 0} \
            or [x["record"] for x in records] != [1, 2, 3] \
            or records[2]["name"] != "BANANAS" or records[0]["price"] != 1250 or records[0]["code"] != 199 \
            or records[0]["flag_bits45"] != 1 or records[0]["byte36_bits0to5"] != 5 \
            or len(plr_o["lines"]) != 3 or records[0]["scale"] != 5:
        failures.append("json plr: %r" % plr_o)
    if pass_o["arguments"] != {"mode": "S", "scale": 5, "buffer": "***"} or pass_o["code"] != 0 \
            or "123456" in r.stdout.decode():
        failures.append("json pass: %r" % pass_o)
    if lotr_o["ok"] or lotr_o["code"] != 3 or "no reply" not in lotr_o["meaning"]:
        failures.append("json failed command: %r" % lotr_o)
p.terminate()
p.wait()
with open(os.path.join(scratch, "json-frames.log")) as f:
    frames = f.read()
if " 4f ** ** ** " not in frames:
    failures.append("the password frame is not in the frame log:\n" + frames)

# Records as objects of their named fields: numbers as numbers (the price in
# the smallest unit), texts whole without the blanks that pad them, blanks of
# their own kept; hexadecimal digits as they stand; a line that is not of its
# file's form (a price of hexadecimal digits, which a write takes) gives the
# field it fails at.
plu = os.path.join(scratch, "plu.txt")
with open(plu, "w") as f:
    f.write("S 05 000003 0 0 RED  APPLES              000995 01 00000205 1 0 0 0\n"
            "S 05 000006 1 2 HEX PRICE                00A995 2B 00000206 3 1 2 0\n")
text = os.path.join(scratch, "text.txt")
with open(text, "w") as f:
    f.write("S 05 07   GOOD  MORNING          \n")
p, simlink = start_sim(os.path.join(scratch, "text-frames.log"))
r = run(simlink + ["--json", "plw", "S", "5", "3", "6", "@" + plu, "--", "plr", "S", "5", "3", "3",
                   "--", "caw", "S", "5", "7", "7", "@" + text, "--", "car", "S", "5", "7", "8",
                   "--", "plr", "S", "5", "6", "6", "--", "cfg", "S", "5", "4"])
p.terminate()
p.wait()
objects = [json.loads(line) for line in r.stdout.decode().splitlines()]
records = [o.get("records") for o in objects]
if r.returncode != 0 or len(objects) != 6 or records[1] != [
        {"mode": "S", "scale": 5, "record": 3, "flag_bit7": 0, "flag_bits45": 0, "name": "RED  APPLES", "price": 995,
         "byte36_bits0to5": 1, "code": 205, "byte36_bits67": 1, "flag_bit0": 0, "flag_bits12": 0, "flag_bit3": 0}] \
        or records[3] != [{"mode": "S", "scale": 5, "record": 7, "text": "  GOOD  MORNING"},
                          {"mode": "S", "scale": 5, "record": 8, "text": ""}] \
        or records[4] != [{"error": "a field of a write line does not fit its kind (digits, hexadecimal digits, bits)"
                                    " or its width", "field": "price"}] \
        or list(records[5][0]) != ["mode", "scale", "record", "field1"] or len(records[5][0]["field1"]) != 72:
    failures.append("json record fields: %d %r" % (r.returncode, objects))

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
            plr_o = [json.loads(line) for line in r.stdout.decode("utf-8", "strict").splitlines()][0]
            shown = name.replace("\u0192", "\x83") if raw else name
            if plr_o["lines"] != [plu_line.replace(name, shown)] or plr_o["records"][0]["name"] != shown:
                failures.append("json text (%s %s): %r" % (locale, raw, plr_o))
        except (UnicodeDecodeError, ValueError, IndexError) as e:
            failures.append("json text (%s %s): %s in %r" % (locale, raw, e, r.stdout))
# The survey as its structure, beside its lines.
r = run(simlink + ["--json", "--timeout", "100", "--retries", "0", "analin"])
try:
    survey = json.loads(r.stdout)["survey"]
    scales = [(x["number"], x["info"].split()[:2]) for x in survey["scales"]]
    if r.returncode != 0 or len(survey["s_entry_lines"]) != 10 or scales != [(5, ["T", "05"])]:
        failures.append("json analin: %d %r" % (r.returncode, survey))
except (ValueError, KeyError) as e:
    failures.append("json analin: %s in %r" % (e, r.stdout))
p.terminate()
p.wait()

# An open that fails: said on standard error, nothing on standard output.
r = run(["--json", "--udp", "no-such-host.invalid", "bloq", "S", "5"])
if r.returncode != 3 or r.stdout or b"vand_open_udp" not in r.stderr:
    failures.append("json failed open: %d %r %r" % (r.returncode, r.stdout, r.stderr))

# Quiet on success: by default standard error holds what failed, -v adds each
# success (the open's too), -q leaves out all but the errors; the short options.
PLU3 = "S 05 000003 0 0 RED  APPLES              000995 01 00000205 1 0 0 0"
p, simlink = start_sim(os.path.join(scratch, "talk-frames.log"))
address = simlink[1]
TALK = [
    # arguments, status, the beginnings of the stderr lines (in order), absent from stderr
    (["--udp", address, "plr", "S", "5", "1", "1"], 0, [], None),
    (["-u", address, "-v", "plr", "S", "5", "1", "1"], 0, ["vand_open_udp: 0 (success)", "plr: 0 (success)"], None),
    (["-u", address, "-t", "100", "--retries", "0", "plr", "S", "5", "1", "1", "--", "bloq", "S", "7"], 4,
     ["bloq: 3 (no reply"], "success"),
    (["-q", "-u", address, "pass", "S", "5", "123456"], 0, [], None),
    (["-u", address, "pass", "S", "5", "123456"], 0, None, None),
    # A write says what became of its lines; one that sent nothing, as every
    # line was for another record or scale, is no success.
    (["-u", address, "plw", "S", "5", "3", "3", PLU3], 0, ["plw: 1 sent, 0 skipped, 0 refused (1 line)"], None),
    (["-q", "-u", address, "plw", "S", "5", "3", "3", PLU3], 0, [], None),
    (["-u", address, "plw", "S", "5", "4", "4", PLU3], 1,
     ["plw: 0 sent, 1 skipped, 0 refused (1 line)",
      "plw: 0 (nothing sent: every line is for another mode, scale or record range)"], None),
    (["-q", "-u", address, "plw", "S", "5", "3", "3", PLU3.replace("S 05", "S 06")], 1,
     ["plw: 0 (nothing sent: every line is for another mode, scale or record range)"], None),
    (["-u", address, "plw", "S", "5", "3", "3", "S 05 000003 0 0"], 1,
     ["plw: 0 sent, 0 skipped, 1 refused (1 line)", "plw: 11119 ("], None),
]
for args, status, lines, absent in TALK:
    r = run(args)
    err = r.stderr.decode(errors="replace")
    shown = err.splitlines()
    wrong = r.returncode != status or (lines is not None and (len(shown) != len(lines) or
                                                             any(not a.startswith(b) for a, b in zip(shown, lines)))) or \
        (absent is not None and absent in err) or (lines is None and "warning" not in err)
    if wrong:
        failures.append("talk %s: status %d, stderr %r" % (args, r.returncode, err))
r = run(["-u", address, "-j", "plw", "S", "5", "3", "3", PLU3 + "\n" + PLU3.replace("000003", "000004")])
try:
    written = json.loads(r.stdout)
    if r.returncode != 0 or not written["ok"] or written["write"] != \
            {"lines": 2, "sent": 1, "skipped": 1, "refused": 0, "unconfirmed": 0, "not_tried": 0}:
        failures.append("-j plw: %d %r" % (r.returncode, written))
except ValueError as e:
    failures.append("-j plw: %s in %r" % (e, r.stdout))
r = run(["-u", address, "-j", "plw", "S", "5", "4", "4", PLU3])
try:
    written = json.loads(r.stdout)
    if r.returncode == 0 or written["ok"] or written["write"]["skipped"] != 1 or "nothing sent" not in written["meaning"]:
        failures.append("-j plw nothing sent: %d %r" % (r.returncode, written))
except ValueError as e:
    failures.append("-j plw nothing sent: %s in %r" % (e, r.stdout))
r = run(["-u", address, "-j", "-t", "200", "plr", "S", "5", "2", "2"])
try:
    if r.returncode != 0 or json.loads(r.stdout)["records"][0]["record"] != 2:
        failures.append("-j: %d %r" % (r.returncode, r.stdout))
except ValueError as e:
    failures.append("-j: %s in %r" % (e, r.stdout))
p.terminate()
p.wait()

# A scale that refuses: exit status 5, the first failure's (no reply, 4, after it does not count).
p, simlink = start_sim(os.path.join(scratch, "nack-frames.log"), "--fault", "nack")
r = run(simlink + ["-t", "100", "--retries", "0", "bloq", "S", "5", "--", "bloq", "S", "7"])
if r.returncode != 5 or not r.stderr.startswith(b"bloq: 8 ("):
    failures.append("refused: %d %r" % (r.returncode, r.stderr))
p.terminate()
p.wait()

# push and pull with no scale done: the exit status is the cause, as for one command.
p, simlink = start_sim(os.path.join(scratch, "silent-frames.log"), "--fault", "silence")
prices = os.path.join(scratch, "prices.txt")
with open(prices, "w") as f:
    f.write(PLU3 + "\n")
for args in (["push", "--udp", simlink[1], "--file", prices],
             ["pull", "--udp", simlink[1], "--scale", "5", "--first", "1", "--last", "1",
              "--out", os.path.join(scratch, "pulled")]):
    r = run(args + ["--timeout", "100", "--retries", "0"])
    if r.returncode != 4:
        failures.append("%s to a silent scale: %d %r" % (args[0], r.returncode, r.stdout))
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
