"""The record fields of libvand beside Plu: one set of names, one reading of
a line, so the two cannot drift apart."""

import dataclasses

import pytest

import vanddll
from vanddll import Plu, record_fields, split_record

import test_records


def _parameters(test):
    return [mark.args[1] for mark in test.pytestmark if mark.name == "parametrize"][0]


def test_plu_has_the_fields_of_the_library_in_their_order():
    fields = record_fields("plr")
    assert [f.name for f in fields] == [f.name for f in dataclasses.fields(Plu)]
    assert record_fields("plw") == fields
    name = next(f for f in fields if f.name == "name")
    assert (name.kind, name.column, name.width) == ("text", 16, 24)
    assert [(f.kind, f.width, f.zeros) for f in fields if f.name in ("price", "code")] == [("decimal", 6, 0),
                                                                                           ("decimal", 8, 2)]


@pytest.mark.parametrize("line", [line for line, _ in _parameters(test_records.test_a_plu_line_gives_its_fields_and_the_same_line_back)])
def test_plu_reads_a_line_as_the_library_does(line):
    assert dataclasses.asdict(Plu.from_line(line)) == split_record("plr", line)


@pytest.mark.parametrize("line", _parameters(test_records.test_a_line_that_is_no_plu_is_refused))
def test_the_library_refuses_the_lines_plu_refuses(line):
    with pytest.raises(ValueError, match="not a plr line"):
        split_record("plr", line)


def test_other_files_by_name_and_by_place():
    assert split_record("car", "S 05 01   GOOD  MORNING         ") == dict(mode="S", scale=5, record=1,
                                                                          text="  GOOD  MORNING")
    assert split_record("tlotr", "S 05 01 LOT 7    31 12 02 99 00ABCD 000000 00 00 00 00 55")["field3"] == 12
    assert [f.name for f in record_fields("cfg", 4)] == ["mode", "scale", "record", "field1"]
    with pytest.raises(ValueError, match="price"):
        split_record("plr", test_records.APPLES.replace("001250", "00A250"))
    with pytest.raises(vanddll.VandError):
        record_fields("bloq")
