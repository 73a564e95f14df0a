"""Text lines of the library split into records and fields."""

from dataclasses import dataclass
from typing import List, Optional

from . import codepage


def split_lines(text: str) -> List[str]:
    """The lines of a read buffer, without their CR LF."""
    return [line for line in text.split("\r\n") if line]


# A PLU line: mode, scale, record (six digits) and two flag digits in front,
# the 24-character name from column 16, then the numeric fields.
_NAME_START = 16
_NAME_LENGTH = 24
_CODE_ZEROS = 2
_LAST_RECORD = 0xFFFF
# A one-character field is a digit; in the sub-record form the letters from
# A on stand for 10 and up, and past Z the code page's next characters (the
# byte 55 + value).


def _digit(field: str, text: str) -> int:
    byte = codepage.encode(text) if len(text) == 1 else b""
    if len(byte) == 1 and 0x30 <= byte[0] <= 0x39:
        return byte[0] - 0x30
    if len(byte) == 1 and byte[0] >= 0x41:
        return byte[0] - 0x37
    raise ValueError(f"{field} {text!r} is not one digit")


def _decimal(field: str, text: str, width: int, zeros: int = 0) -> int:
    # The price and code are decimal digits, two to a byte: a hexadecimal
    # digit in them is no amount. The code stands behind two zeros that the
    # record does not hold: a write refuses other digits there.
    if len(text) != width or not (text.isascii() and text.isdigit()) or text[:zeros] != "0" * zeros:
        raise ValueError(f"{field} {text!r} is not {width} decimal digits"
                         + (f", {zeros} zeros first" if zeros else ""))
    return int(text)


def _record(text: str) -> int:
    # Records are numbered in 16 bits.
    number = _decimal("record", text, 6)
    if number > _LAST_RECORD:
        raise ValueError(f"record {number} is above {_LAST_RECORD}")
    return number


def _low6(text: str) -> int:
    # Bits 4-5 as a digit, then bits 0-3 as a hexadecimal digit: "0B" is 11.
    if len(text) != 2 or text[0] not in "0123" or text[1] not in "0123456789ABCDEF":
        raise ValueError(f"byte36_bits0to5 {text!r} is not a digit 0-3 and a hexadecimal digit")
    return int(text[0]) * 16 + int(text[1], 16)


def _put_digit(field: str, value: int) -> str:
    if not 0 <= value <= 0xFF - 0x37:
        raise ValueError(f"{field} {value} is not one digit")
    return codepage.decode(bytes([0x30 + value if value < 10 else 0x37 + value]))


def _put_decimal(field: str, value: int, width: int, zeros: int = 0, last: Optional[int] = None) -> str:
    if not 0 <= value < 10 ** (width - zeros) or (last is not None and value > last):
        raise ValueError(f"{field} {value} does not fit in {width - zeros} digits"
                         + (f" (at most {last})" if last is not None else ""))
    return f"{value:0{width}d}"


@dataclass
class Plu:
    """One PLU record (file 1) as its text line carries it, field by field.

    price is the amount in the currency's smallest unit (1250 for 12.50),
    code the article code, both as numbers. The flag fields are the bits of
    the record's flag byte (flag_bit7, flag_bits45, flag_bit0, flag_bits12,
    flag_bit3) and of its byte 36 (byte36_bits0to5, 0-63, and
    byte36_bits67), each a number. A sub-record line of a read with a
    selector of 90 or more has flag_bit7 9 and the sub-record number as
    flag_bits45. from_line and to_line give back the same line.

    The fields and their names are those libvand gives a PLU line
    (vand_record_fields, vanddll.record_fields("plr")), in line order; code
    stands behind two zeros, so it is 0-999999, and record is 0-65535.
    """

    mode: str
    scale: int
    record: int
    flag_bit7: int
    flag_bits45: int
    name: str
    price: int
    byte36_bits0to5: int
    code: int
    byte36_bits67: int
    flag_bit0: int
    flag_bits12: int
    flag_bit3: int

    @classmethod
    def from_line(cls, line: str) -> "Plu":
        """The record of a plr line (with or without CR LF); ValueError for
        any other line."""
        line = line.rstrip("\r\n")
        # Split at blanks only: a digit of the sub-record form may be a
        # character that str.split() takes for a space (0xA0).
        head = line[:_NAME_START - 1].split(" ")
        tail = line[_NAME_START + _NAME_LENGTH + 1:].split(" ")
        if (len(head) != 5 or len(tail) != 7 or line[_NAME_START - 1:_NAME_START] != " "
                or line[_NAME_START + _NAME_LENGTH:_NAME_START + _NAME_LENGTH + 1] != " "):
            raise ValueError(f"not a PLU line: {line!r}")
        try:
            plu = cls(head[0], _decimal("scale", head[1], 2), _record(head[2]),
                      _digit("flag_bit7", head[3]), _digit("flag_bits45", head[4]),
                      line[_NAME_START:_NAME_START + _NAME_LENGTH].rstrip(),
                      _decimal("price", tail[0], 6), _low6(tail[1]), _decimal("code", tail[2], 8, _CODE_ZEROS),
                      *(_digit(field, text) for field, text in
                        zip(("byte36_bits67", "flag_bit0", "flag_bits12", "flag_bit3"), tail[3:])))
        except ValueError as error:
            raise ValueError(f"not a PLU line: {line!r}: {error}") from None
        if plu.to_line() != line:
            # Blanks where none belong, or more than one between fields.
            raise ValueError(f"not a PLU line: {line!r}")
        return plu

    def to_line(self) -> str:
        """The line that writes this record back (plw), without CR LF; a
        name longer than 24 characters is cut, a number too wide for its
        field raises ValueError."""
        name = self.name[:_NAME_LENGTH].ljust(_NAME_LENGTH)
        if not 0 <= self.byte36_bits0to5 <= 63:
            raise ValueError(f"byte36_bits0to5 {self.byte36_bits0to5} is not 0-63")
        low6 = f"{self.byte36_bits0to5 >> 4}{self.byte36_bits0to5 & 15:X}"
        flags = " ".join(_put_digit(field, getattr(self, field))
                         for field in ("byte36_bits67", "flag_bit0", "flag_bits12", "flag_bit3"))
        record = _put_decimal('record', self.record, 6, last=_LAST_RECORD)
        return (f"{self.mode} {_put_decimal('scale', self.scale, 2)} {record} "
                f"{_put_digit('flag_bit7', self.flag_bit7)} {_put_digit('flag_bits45', self.flag_bits45)} "
                f"{name} {_put_decimal('price', self.price, 6)} {low6} {_put_decimal('code', self.code, 8, _CODE_ZEROS)} "
                f"{flags}")
