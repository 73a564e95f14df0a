# SPDX-License-Identifier: MIT
"""The scales' text as the library reads and writes it: Windows-1252.

Python's own cp1252 codec knows no character for the five bytes the code
page leaves unassigned (0x81, 0x8D, 0x8F, 0x90 and 0x9D) and raises on them,
so a name holding one of them would make a whole read fail. Here they read as
the control character of the same value, as the library's UTF-8 text does,
and are written back as that byte.
"""

import codecs
from typing import Tuple, Union

ENCODING = "cp1252"
_UNASSIGNED = frozenset((0x81, 0x8D, 0x8F, 0x90, 0x9D))
_ERRORS = "vanddll-cp1252"


def _unassigned(error: UnicodeError) -> Tuple[Union[str, bytes], int]:
    if isinstance(error, UnicodeDecodeError):
        bad = error.object[error.start:error.end]
        if all(b in _UNASSIGNED for b in bad):
            return "".join(chr(b) for b in bad), error.end
    elif isinstance(error, UnicodeEncodeError):
        chars = error.object[error.start:error.end]
        if all(ord(c) in _UNASSIGNED for c in chars):
            return bytes(ord(c) for c in chars), error.end
    raise error


codecs.register_error(_ERRORS, _unassigned)


def decode(data: bytes) -> str:
    """bytes from the library as text."""
    return bytes(data).decode(ENCODING, _ERRORS)


def encode(text: str) -> bytes:
    """text for the library; UnicodeEncodeError names a character it cannot hold."""
    return text.encode(ENCODING, _ERRORS)
