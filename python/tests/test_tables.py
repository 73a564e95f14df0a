"""The package's tables against the library's own sources."""

import re

import vanddll
from conftest import ROOT


def test_prototypes_follow_the_export_table():
    table = (ROOT / "src" / "interface" / "export_table.inc").read_text()
    rows = re.findall(r'^VANDDLL_(?:EXPORT|TRANSFER)\(\s*(\w+),\s*(\d+),\s*"(\w*)",\s*"([^"]*)"', table, re.M)
    expected = [(name, int(ordinal), kinds, tuple(names.split())) for name, ordinal, kinds, names in rows]
    assert len(expected) == 76
    assert list(vanddll.EXPORTS) == expected


def test_every_export_is_declared_on_the_loaded_library():
    library = vanddll.library()
    for name, _ordinal, kinds, _names in vanddll.EXPORTS:
        function = getattr(library, name)
        assert len(function.argtypes) == len(kinds), name


def test_result_codes_follow_the_header():
    header = (ROOT / "include" / "vanddll.h").read_text()
    codes = [(name, int(code)) for name, code in
             re.findall(r"#define (VANDDLL_(?:OK|E_\w+))\s+\(?(-?\d+)\)?", header)]
    texts = dict(re.findall(r'case (VANDDLL_\w+): return "([^"]*)";', header))
    assert [(name, code) for name, code, _ in vanddll.RESULT_CODES] == codes
    for name, code, text in vanddll.RESULT_CODES:
        assert vanddll.result_text(code) == texts[name]
        assert vanddll.result_name(code) == name
