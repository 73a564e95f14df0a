"""docs/text-lines.md shows the lines that the library really gives: each
table row whose line is given whole is read again from vand-sim."""

import pathlib
import re
import subprocess
import os

import pytest

import vanddll

ROOT = pathlib.Path(__file__).resolve().parents[2]
ROW = re.compile(r"^\| `(\w+)`[^|]*\|[^|]*\|[^|]*\| `([^`]+)`( \(record 0\))? \|$")


def documented_lines():
    rows = [ROW.match(line) for line in (ROOT / "docs" / "text-lines.md").read_text().splitlines()]
    return [(m.group(1), m.group(2)) for m in rows if m]


@pytest.fixture(scope="module")
def scale():
    sim = subprocess.Popen([os.environ["VAND_SIM"], "--udp", "127.0.0.1:0", "--data",
                            str(ROOT / "tools" / "sim" / "data"), "--scale", "5", "--quiet"],
                           stdout=subprocess.PIPE, text=True)
    try:
        port = int(sim.stdout.readline().rsplit(":", 1)[1])
        with vanddll.udp("127.0.0.1", port) as link:
            yield link
    finally:
        sim.terminate()
        sim.wait()


def test_the_table_gives_most_files_whole():
    assert len(documented_lines()) >= 15


@pytest.mark.parametrize("export, line", documented_lines())
def test_a_documented_line_is_what_the_read_gives(scale, export, line):
    kinds = dict((name, kinds) for name, _o, kinds, _n in vanddll.EXPORTS)[export]
    if export in ("lotr", "ivar"):
        arguments = ("S", 5, 0, 0)
    elif kinds.startswith("miiir"):
        arguments = ("S", 5, 1, 1) + ((0,) if kinds == "miiiri" else ())
    else:
        arguments = ("S", 5)
    code, texts = vanddll.call(export, *arguments)
    assert code == 0
    assert texts[0].rstrip() == line


@pytest.mark.parametrize("export, line", documented_lines())
def test_a_documented_line_comes_apart_into_its_named_fields(export, line):
    fields = vanddll.split_record(export, line)
    assert list(fields)[:3] == ["mode", "scale", "record"]
    assert (fields["mode"], fields["scale"]) == ("S", 5)
