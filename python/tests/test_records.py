"""PLU lines as fields and back."""

import pytest

from vanddll import Plu

APPLES = "S 05 000001 1 1 APPLES                   001250 05 00000199 2 1 1 1"


@pytest.mark.parametrize("line, fields", [
    (APPLES, dict(mode="S", scale=5, record=1, flag_bit7=1, flag_bits45=1, name="APPLES", price=1250,
                  byte36_bits0to5=5, code=199, byte36_bits67=2, flag_bit0=1, flag_bits12=1, flag_bit3=1)),
    ("T 99 065535 0 3 CAFÉ CRÈME  EXTRA        999999 3F 00999999 3 0 3 0",
     dict(mode="T", scale=99, record=65535, flag_bit7=0, flag_bits45=3, name="CAFÉ CRÈME  EXTRA", price=999999,
          byte36_bits0to5=63, code=999999, byte36_bits67=3, flag_bit0=0, flag_bits12=3, flag_bit3=0)),
    ("S 05 000002 0 0  LEADING BLANK           000001 0B 00000000 0 0 0 0",
     dict(name=" LEADING BLANK", price=1, byte36_bits0to5=11)),
    # Sub-record lines: the marker 9 and the sub-record number, letters from 10 on.
    ("S 05 000001 9 1                          000000 00 00000000 0 0 0 0",
     dict(flag_bit7=9, flag_bits45=1, name="", price=0, code=0)),
    ("S 05 000001 9 A                          000000 00 00000000 0 0 B 0", dict(flag_bits45=10, flag_bits12=11)),
    ("S 05 000001 9 Ü                          000000 00 00000000 0 0 0 0", dict(flag_bits45=165)),
])
def test_a_plu_line_gives_its_fields_and_the_same_line_back(line, fields):
    plu = Plu.from_line(line)
    assert {name: getattr(plu, name) for name in fields} == fields
    assert plu.to_line() == line
    assert Plu.from_line(line + "\r\n") == plu


@pytest.mark.parametrize("line", [
    APPLES.replace("001250", "0012A0"),            # a hexadecimal digit is no price
    APPLES.replace("001250", "12.50 "),
    APPLES.replace("00000199", "0000019X"),
    APPLES.replace("00000199", "01000199"),         # the code's two zeros are no digits of it
    APPLES.replace("000001", "065536"),
    APPLES.replace(" 05 0000", " 4F 0000"),         # bits 4-5 are 0-3
    APPLES.replace(" 2 1 1 1", " 2 1 1 :"),
    APPLES[:-2],                                     # a field short
    APPLES + " 1",
    APPLES.replace("S 05", "S  5"),
    APPLES.replace("APPLES ", "APPLES", 1),          # the fields out of their columns
    "S 05 01 AB",                                    # another file's line
])
def test_a_line_that_is_no_plu_is_refused(line):
    with pytest.raises(ValueError, match="not a PLU line"):
        Plu.from_line(line)


@pytest.mark.parametrize("field, value", [
    ("price", 1_000_000), ("price", -1), ("code", 10 ** 6), ("record", 65536), ("byte36_bits0to5", 64), ("flag_bit3", -1),
    ("flag_bits45", 201), ("scale", 100), ("record", 1_000_000),
])
def test_a_number_too_wide_for_its_field_is_not_written(field, value):
    plu = Plu.from_line(APPLES)
    setattr(plu, field, value)
    with pytest.raises(ValueError, match=field):
        plu.to_line()
