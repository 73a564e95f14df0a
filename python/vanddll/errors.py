"""Result codes of the library, with the names and texts of its header, and the
exceptions that a failed call raises."""

from typing import Any, Dict, Optional, Tuple, Type

# name, code, meaning: as include/vanddll.h gives them (the tests compare).
RESULT_CODES = (
    ('VANDDLL_OK', 0, 'success'),
    ('VANDDLL_E_NO_LINK', 1, 'no link is open, or the serial port could not be opened or was not open'),
    ('VANDDLL_E_NOT_OPEN', 2, 'the serial port is not open, or the label file cannot be opened'),
    ('VANDDLL_E_TIMEOUT', 3, 'no reply from the scale (time-outs exceeded the retries), or the port purge failed'),
    ('VANDDLL_E_SETTINGS', 4, 'the serial settings could not be applied, or a gateway exchange was ended'),
    ('VANDDLL_E_CHECKSUM', 6, 'too many checksum errors in the replies'),
    ('VANDDLL_E_NACK', 7, 'the scale refused the request three times'),
    ('VANDDLL_E_REFUSED', 8, 'the request was refused four times, or a frame could not be written'),
    ('VANDDLL_E_PURGE', 9, 'the port could not be purged during the exchange'),
    ('VANDDLL_E_BITMAP', 10, "the bitmap file cannot be opened or written, or is not a bitmap of the picture's size"),
    ('VANDDLL_E_OTHER_SCALE', 17, 'replies came from another scale'),
    ('VANDDLL_E_OTHER_REQUEST', 18, 'replies answered another request, or the label count is 0 or above 10'),
    ('VANDDLL_E_LABEL_REWIND', 19, 'the label file cannot be rewound'),
    ('VANDDLL_E_LABEL_FORMAT', 20, 'the label file ends early or holds a bad mark'),
    ('VANDDLL_E_LABEL_SHORT', 21, 'the label length is 28 or less'),
    ('VANDDLL_E_LABEL_LONG', 22, 'the label length is above 1024'),
    ('VANDDLL_E_LABEL_CREATE', 23, 'the label file cannot be created'),
    ('VANDDLL_E_LABEL_PATH', 24, 'no label file name was given'),
    ('VANDDLL_E_LINE_TOO_LONG', 25, 'a write line is too long for the line buffer'),
    ('VANDDLL_E_REQUEST_TOO_LONG', 26, 'a request is too long for the frame buffer'),
    ('VANDDLL_E_BAD_RECORD', 27, 'a picture or label record came without its bytes'),
    ('VANDDLL_E_LABEL_IO', 32, 'the label file reported a read or write error'),
    ('VANDDLL_E_LABEL_LENGTH', 100, 'the label length in the reply is 0 or above 1024'),
    ('VANDDLL_E_SOCKET_OPEN', 11111, 'the socket link is already open'),
    ('VANDDLL_E_OTHER_LINK', 11112, 'the other link is open'),
    ('VANDDLL_E_GATEWAY_ON_SOCKET', 11113, 'a gateway device cannot be reached over the socket link'),
    ('VANDDLL_E_SERIAL_ONLY', 11114, 'a serial-only operation while the socket link is open'),
    ('VANDDLL_E_NULL_ARGUMENT', 11115, 'a required buffer or pointer was not given'),
    ('VANDDLL_E_RANGE', 11116, 'a record number, selector, scale number or port is outside what the protocol carries'),
    ('VANDDLL_E_PASSWORD', 11117, 'the password is not six decimal digits'),
    ('VANDDLL_E_SHORT_LINE', 11119, 'a write line ends before the fields its record takes'),
    ('VANDDLL_E_LINK_LOST', 11118, 'the serial device went away; close the port and open it again'),
    ('VANDDLL_E_NOT_BUILT', 11120, 'the operation is not available in this build'),
    ('VANDDLL_E_BAD_FIELD', 11121,
     'a field of a write line does not fit its kind (digits, hexadecimal digits, bits) or its width'),
    ('VANDDLL_E_CONNECT', -1, 'the socket could not be connected, or the address is not dotted IPv4'),
    ('VANDDLL_E_INTERNAL', -2, 'an internal failure inside the library'),
)
OTHER_TEXT = 'a socket or system error code'

_BY_CODE = {code: (name, text) for name, code, text in RESULT_CODES}
globals().update({name: code for name, code, _ in RESULT_CODES})
# Those the package itself takes, declared for type checkers (set just above).
VANDDLL_E_NULL_ARGUMENT: int
VANDDLL_E_RANGE: int


def result_name(code: int) -> Optional[str]:
    """The header's name of a result code, or None for a socket or system code."""
    entry = _BY_CODE.get(code)
    return entry[0] if entry else None


def result_text(code: int) -> str:
    """The meaning of a result code in words, as vanddll_result_text() gives it."""
    entry = _BY_CODE.get(code)
    return entry[1] if entry else OTHER_TEXT


class VandError(Exception):
    """A call of the library that ended with a result code other than success.

    code is the library's result code, name its name in vanddll.h (None for a
    socket or system error code; for a call of libvand, its name in vand.h),
    text its meaning and export the call. The subclasses tell the causes
    apart that a caller handles differently: VandTimeout, VandLinkError and
    VandRefused; error_for picks the class of a code.
    """

    def __init__(self, code: int, text: Optional[str] = None, export: Optional[str] = None,
                 name: Optional[str] = None) -> None:
        self.code = code
        self.name = name if name is not None else result_name(code)
        self.text = text if text is not None else result_text(code)
        self.export = export
        where = f"{export}: " if export else ""
        label = f"{code} {self.name}" if self.name else str(code)
        super().__init__(f"{where}{label}: {self.text}")

    def __reduce__(self) -> Tuple[Type["VandError"], Tuple[int, str, Optional[str], Optional[str]], Dict[str, Any]]:
        return (self.__class__, (self.code, self.text, self.export, self.name), self.__dict__)


class VandTimeout(VandError, TimeoutError):
    """No reply from the scale in time, after the retries."""


class VandLinkError(VandError, ConnectionError):
    """The link is not there: not open, not connected, lost, or its host or
    device cannot be reached."""


class VandRefused(VandError):
    """The scale answered and refused the request."""


# The codes of both libraries (libvand keeps the classic numbers) by cause.
_CLASSES = {
    3: VandTimeout,                     # VANDDLL_E_TIMEOUT, VAND_E_TIMEOUT
    1: VandLinkError,                   # VANDDLL_E_NO_LINK, VAND_E_NO_LINK
    -1: VandLinkError,                  # VANDDLL_E_CONNECT, VAND_E_CONNECT
    11118: VandLinkError,               # VANDDLL_E_LINK_LOST, VAND_E_LINK_LOST
    12003: VandLinkError,               # VAND_E_HOST
    12004: VandLinkError,               # VAND_E_DEVICE
    7: VandRefused,                     # VANDDLL_E_NACK, VAND_E_NACK
    8: VandRefused,                     # VANDDLL_E_REFUSED, VAND_E_REFUSED
}


def error_class(code: int) -> Type[VandError]:
    """The exception class that stands for a result code."""
    return _CLASSES.get(code, VandError)


def error_for(code: int, text: Optional[str] = None, export: Optional[str] = None,
              name: Optional[str] = None) -> VandError:
    """The exception of error_class(code) for a failed call."""
    return error_class(code)(code, text, export, name)
