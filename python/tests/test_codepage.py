"""The scales' text in Python: every byte the library may hand over decodes."""

import pytest

from vanddll import codepage


def test_every_byte_reads_and_writes_back_as_itself():
    every = bytes(range(1, 256))
    text = codepage.decode(every)
    assert len(text) == len(every)
    assert codepage.encode(text) == every


@pytest.mark.parametrize("byte, char", [(0x80, "\u20ac"), (0x81, "\x81"), (0x8D, "\x8d"), (0x9D, "\x9d"),
                                        (0x9F, "\u0178"), (0xC9, "\u00c9")])
def test_bytes_read_as_the_library_reads_them(byte, char):
    assert codepage.decode(bytes([byte])) == char


@pytest.mark.parametrize("char", ["\u4e2d", "\u0141", "\x80", "\x9f"])
def test_a_character_the_code_page_lacks_is_refused(char):
    with pytest.raises(UnicodeEncodeError):
        codepage.encode("PLU " + char)
