"""Text lines of the library split into records and fields."""

from dataclasses import dataclass


def split_lines(text):
    """The lines of a read buffer, without their CR LF."""
    return [line for line in text.split("\r\n") if line]


# A PLU line: mode, scale, record (six digits) and two flag digits in front,
# the 24-character name from column 16, then the numeric fields.
_NAME_START = 16
_NAME_LENGTH = 24


@dataclass
class Plu:
    """One PLU record as its text line carries it (numbers kept as digits)."""

    mode: str
    scale: int
    record: int
    bit7: str
    bits45: str
    name: str
    price: str
    byte36_low6: str
    code: str
    byte36_bits67: str
    bit0: str
    bits12: str
    bit3: str

    @classmethod
    def from_line(cls, line):
        head = line[:_NAME_START].split()
        tail = line[_NAME_START + _NAME_LENGTH:].split()
        if len(head) != 5 or len(tail) != 7:
            raise ValueError(f"not a PLU line: {line!r}")
        name = line[_NAME_START:_NAME_START + _NAME_LENGTH].rstrip()
        return cls(head[0], int(head[1]), int(head[2]), head[3], head[4], name, *tail)

    def to_line(self):
        """The line that writes this record back (plw), without CR LF."""
        name = self.name[:_NAME_LENGTH].ljust(_NAME_LENGTH)
        return (f"{self.mode} {self.scale:02d} {self.record:06d} {self.bit7} {self.bits45} {name} "
                f"{self.price} {self.byte36_low6} {self.code} {self.byte36_bits67} {self.bit0} "
                f"{self.bits12} {self.bit3}")
