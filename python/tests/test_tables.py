"""The package's tables against the library's own sources."""

import inspect
import pathlib
import pydoc
import re
import typing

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


def test_libvand_codes_and_line_outcomes_follow_vand_h():
    header = (ROOT / "include" / "vand.h").read_text()
    codes = [(name, int(code)) for name, code in
             re.findall(r"#define (VAND_(?:OK|E_\w+))\s+\(?(-?\d+)\)?", header)]
    assert list(vanddll.vand_codes.VAND_CODES) == codes
    outcomes = sorted((int(value), name.lower()) for name, value in re.findall(r"VAND_LINE_(\w+) = (\d+)", header))
    assert [name for _value, name in outcomes] == list(vanddll.vand_codes.LINE_OUTCOMES)
    assert [value for value, _name in outcomes] == list(range(len(outcomes)))


def test_libvand_prototypes_name_functions_of_vand_h_in_the_library():
    declared = set(re.findall(r"^VAND_EXPORT [^(]*?\b(vand_\w+)\(", (ROOT / "include" / "vand.h").read_text(), re.M))
    library = vanddll._libvand.library()
    for name, (_result, arguments) in vanddll._libvand.PROTOTYPES.items():
        assert name in declared
        assert list(getattr(library, name).argtypes) == list(arguments), name


def _snake(name):
    return re.sub(r"(?<=[a-z])([A-Z])", lambda m: "_" + m.group(1).lower(), name)


def test_every_export_is_a_typed_documented_method_of_link():
    assert "__getattr__" not in vars(vanddll.Link)
    header = (ROOT / "include" / "vanddll.h").read_text()
    for name, _ordinal, kinds, names in vanddll.EXPORTS:
        method = getattr(vanddll.Link, "password" if name == "pass" else name)
        signature = inspect.signature(method)
        wanted = [_snake(n) for n, k in zip(names, kinds) if k != "r"]
        assert list(signature.parameters)[1:] == wanted, name
        hints = typing.get_type_hints(method)
        assert set(hints) == set(wanted) | {"return"}, name
        reads = kinds.count("r")
        assert (hints["return"] is type(None)) == (reads == 0), name
        assert f"int VANDDLL_API {name}(" in header
        assert f"Export {name} (ordinal" in pydoc.render_doc(method), name


def test_the_package_says_it_is_typed():
    assert (pathlib.Path(vanddll.__file__).parent / "py.typed").is_file()
    for function in (vanddll.call, vanddll.check, vanddll.udp, vanddll.serial, vanddll.Scale.read,
                     vanddll.Scale.write, vanddll.Scale.survey, vanddll.Scale.udp, vanddll.Link.plu):
        assert "return" in typing.get_type_hints(function), function.__name__
        assert function.__doc__, function.__name__
