"""Result codes of libvand and the outcomes of a write's lines, as vand.h names them."""

from typing import Optional

# name, code: as include/vand.h gives them (the tests compare).
VAND_CODES = (
    ('VAND_OK', 0),
    ('VAND_E_NO_LINK', 1),
    ('VAND_E_TIMEOUT', 3),
    ('VAND_E_SETTINGS', 4),
    ('VAND_E_CHECKSUM', 6),
    ('VAND_E_NACK', 7),
    ('VAND_E_REFUSED', 8),
    ('VAND_E_PURGE', 9),
    ('VAND_E_BITMAP', 10),
    ('VAND_E_OTHER_SCALE', 17),
    ('VAND_E_OTHER_REQUEST', 18),
    ('VAND_E_LABEL_FORMAT', 20),
    ('VAND_E_LABEL_SHORT', 21),
    ('VAND_E_LABEL_LONG', 22),
    ('VAND_E_LINE_TOO_LONG', 25),
    ('VAND_E_REQUEST_TOO_LONG', 26),
    ('VAND_E_BAD_RECORD', 27),
    ('VAND_E_LABEL_LENGTH', 100),
    ('VAND_E_GATEWAY_ON_SOCKET', 11113),
    ('VAND_E_SERIAL_ONLY', 11114),
    ('VAND_E_RANGE', 11116),
    ('VAND_E_PASSWORD', 11117),
    ('VAND_E_LINK_LOST', 11118),
    ('VAND_E_SHORT_LINE', 11119),
    ('VAND_E_BAD_FIELD', 11121),
    ('VAND_E_CONNECT', -1),
    ('VAND_E_INTERNAL', -2),
    ('VAND_E_BUFFER', 12001),
    ('VAND_E_ARGUMENT', 12002),
    ('VAND_E_HOST', 12003),
    ('VAND_E_DEVICE', 12004),
    ('VAND_E_BAUD', 12005),
    ('VAND_E_FRAMING', 12006),
    ('VAND_E_OPERATION', 12007),
    ('VAND_E_CALLBACK', 12008),
    ('VAND_E_ENCODING', 12009),
)

# vand_line_outcome, by value: the outcome names of a write's line reports.
LINE_OUTCOMES = ('sent', 'skipped', 'refused', 'unconfirmed', 'not_tried')

_NAMES = {code: name for name, code in VAND_CODES}
globals().update({name: code for name, code in VAND_CODES})
# Those the package itself takes, declared for type checkers (set just above).
VAND_OK: int
VAND_E_RANGE: int
VAND_E_SHORT_LINE: int
VAND_E_BAD_FIELD: int
VAND_E_BUFFER: int
VAND_E_ARGUMENT: int


def code_name(code: int) -> Optional[str]:
    """vand.h's name of a result code, or None for a code it does not list."""
    return _NAMES.get(code)
