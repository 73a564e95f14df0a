"""Scale: one link of libvand (vand.h), with reads sized for the caller."""

import ctypes
import operator
import os
from typing import Any, List, Tuple

from . import _libvand, codepage
from ._exports import Mode, PathArg, Text
from .errors import VandError, error_for
from .records import split_lines
from .reports import LineReport, Survey, SurveyScale, WriteReport
from .vand_codes import LINE_OUTCOMES, VAND_E_ARGUMENT, VAND_E_BUFFER, VAND_E_RANGE, VAND_OK, code_name

# Text crosses the interface in the PC's code page, as with the classic library.
ENCODING = codepage.ENCODING
_INT_MIN, _INT_MAX = -(1 << 31), (1 << 31) - 1
# A read asks again with the size the library says it needs; the records can
# grow between two calls (another program writing), so it asks a few times.
_READ_ATTEMPTS = 4


def strerror(code: int) -> str:
    """vand_strerror: the meaning of a libvand result code in words."""
    return codepage.decode(_libvand.library().vand_strerror(int(code)))


def _error(code: int, function: str, **details: Any) -> VandError:
    error = error_for(code, strerror(code), function, name=code_name(code))
    for key, value in details.items():
        setattr(error, key, value)
    return error


def _refused(function: str, message: str) -> VandError:
    """VAND_E_ARGUMENT, as the library answers an argument outside its values."""
    return VandError(VAND_E_ARGUMENT, message, function, name=code_name(VAND_E_ARGUMENT))


def _int(function: str, name: str, value: Any) -> int:
    # A float or a text would be cut to another number on the way (5.7 to
    # scale 5), and True is no scale number either.
    if value is None or isinstance(value, bool) or not hasattr(value, "__index__"):
        raise _refused(function, f"{name} {value!r} is not a whole number")
    number: int = operator.index(value)
    if not _INT_MIN <= number <= _INT_MAX:
        # ctypes would cut it to 32 bits and reach another scale or record.
        raise VandError(VAND_E_RANGE, f"{name} {number} does not fit in 32 bits", function,
                        name=code_name(VAND_E_RANGE))
    return number


def _mode(function: str, value: Any) -> bytes:
    """The mode as one byte; the library refuses any letter but S, s, T and t."""
    if isinstance(value, str) and len(value) == 1 and value.isascii():
        return value.encode("ascii")
    if isinstance(value, bytes) and len(value) == 1:
        return value
    if isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= 255:
        return bytes([value])
    raise _refused(function, f"mode is one letter, not {value!r}")


def _ascii(function: str, name: str, value: Any) -> bytes:
    if not isinstance(value, str):
        raise _refused(function, f"{name} {value!r} is not a text")
    return value.encode("ascii")


def _path(function: str, name: str, value: Any) -> bytes:
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise _refused(function, f"{name} {value!r} is not a path")
    return os.fsencode(value)


def _text(function: str, value: Any) -> bytes:
    """A write text as bytes: a str, bytes, or a list of lines (CR LF added)."""
    if isinstance(value, (list, tuple)):
        if not all(isinstance(line, str) for line in value):
            raise _refused(function, "a write text's lines are texts")
        value = "".join(line if line.endswith(("\r\n", "\n", "\r")) else line + "\r\n" for line in value)
    if isinstance(value, str):
        value = codepage.encode(value)
    if not isinstance(value, (bytes, bytearray, memoryview)):
        # bytes() would make a number into that many NULs, and None is no text.
        raise _refused(function, f"the write text {value!r} is not a text")
    value = bytes(value)
    if b"\0" in value:
        raise ValueError("a write text cannot hold a NUL")
    return value


class Scale:
    """An open link of libvand: a UDP address, a serial device or a gateway
    box behind one. Open with Scale.udp, Scale.serial or Scale.gateway; a
    context manager. Links are independent of each other and of the classic
    library's one link; one link is used by one thread at a time.

    A call that ends with a code other than VAND_OK raises VandError, with
    the text of vand_strerror.
    """

    # What a read tries first; a longer text is read again at its size.
    first_read_size = 4096

    def __init__(self, handle: Any) -> None:
        self._handle = handle

    @classmethod
    def _open(cls, function: str, *arguments: Any) -> "Scale":
        error = _libvand.OpenError()
        handle = getattr(_libvand.library(), function)(*arguments, ctypes.byref(error))
        if not handle:
            raise _error(error.code, function, detail=error.message.decode(ENCODING, "replace"),
                         os_error=error.os_error)
        return cls(handle)

    @classmethod
    def udp(cls, host: str, port: int) -> "Scale":
        """The scale at host:port over UDP: host an IPv4 address or an ASCII
        name (IPv4 only; the scales' port is usually 4001)."""
        return cls._open("vand_open_udp", _ascii("vand_open_udp", "host", host), _int("vand_open_udp", "port", port))

    @classmethod
    def serial(cls, device: PathArg, baud: int, framing: str = "8N1") -> "Scale":
        """A Direct scale line on a serial device: a path, or "COM3"."""
        return cls._open("vand_open_serial", _path("vand_open_serial", "device", device),
                         _int("vand_open_serial", "baud", baud), _ascii("vand_open_serial", "framing", framing))

    @classmethod
    def gateway(cls, device: PathArg, baud: int, framing: str = "8N1") -> "Scale":
        """A gateway box on a serial device, relaying to scales 0-99."""
        return cls._open("vand_open_gateway", _path("vand_open_gateway", "device", device),
                         _int("vand_open_gateway", "baud", baud), _ascii("vand_open_gateway", "framing", framing))

    def close(self) -> None:
        """Closes the link (once; again does nothing)."""
        handle, self._handle = self._handle, None
        if handle:
            _libvand.library().vand_close(handle)

    def __enter__(self) -> "Scale":
        return self

    def __exit__(self, *_exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:   # an interpreter that is shutting down
            pass

    def _live(self) -> Any:
        if not self._handle:
            raise ValueError("the link is closed")
        return self._handle

    def _check(self, code: int, function: str, **details: Any) -> None:
        if code != VAND_OK:
            raise _error(code, function, **details)

    @property
    def last_os_error(self) -> int:
        """The system error number behind the link's last failed system call, or 0."""
        return int(_libvand.library().vand_last_os_error(self._live()))

    def set_timeouts(self, timeout_ms: int, retries: int) -> None:
        """Time-out of one exchange (100-600000 ms) and repeats after a time-out (0-100)."""
        timeout_ms = _int("vand_set_timeouts", "timeout_ms", timeout_ms)
        retries = _int("vand_set_timeouts", "retries", retries)
        self._check(_libvand.library().vand_set_timeouts(self._live(), timeout_ms, retries), "vand_set_timeouts")

    def _record_arguments(self, function: str, op: str, mode: Mode, scale: int, first: int, last: int,
                          extra: int) -> Tuple[Any, ...]:
        numbers = [_int(function, n, v) for n, v in
                   (("scale", scale), ("first", first), ("last", last), ("extra", extra))]
        return (self._live(), _ascii(function, "op", op), _mode(function, mode), *numbers)

    def read(self, op: str, mode: Mode, scale: int, first: int, last: int, extra: int = 0) -> List[str]:
        """Records first..last of read operation op ("plr", "car", ...) as
        text lines without their CR LF. extra is the selector of "plr" and
        the type of "cfg"; the buffer is sized by the library's word."""
        arguments = self._record_arguments("vand_read", op, mode, scale, first, last, extra)
        size, needed = self.first_read_size, ctypes.c_size_t(0)
        for _ in range(_READ_ATTEMPTS):
            buffer = ctypes.create_string_buffer(size)
            code = _libvand.library().vand_read(*arguments, buffer, size, ctypes.byref(needed))
            if code != VAND_E_BUFFER:
                self._check(code, "vand_read")
                return split_lines(codepage.decode(buffer.value))
            size = needed.value
        raise _error(VAND_E_BUFFER, "vand_read")

    def write(self, op: str, mode: Mode, scale: int, first: int, last: int, text: Text,
              extra: int = 0) -> WriteReport:
        """Writes the lines of text (a str, bytes or a list of lines) as write
        operation op ("plw", "caw", ...). Returns the WriteReport; when a line
        is refused or fails, the VandError raised carries it as .report."""
        arguments = self._record_arguments("vand_write", op, mode, scale, first, last, extra)
        data = _text("vand_write", text)
        summary = _libvand.WriteSummary()
        reports = []

        def on_line(_user: Any, report: Any, line: Any, length: int) -> None:
            # Runs inside the call: it only records, so nothing can be raised into the library.
            r = report.contents
            outcome = LINE_OUTCOMES[r.outcome] if 0 <= r.outcome < len(LINE_OUTCOMES) else str(r.outcome)
            reports.append(LineReport(r.line, outcome, r.code, codepage.decode(ctypes.string_at(line, length))))

        code = _libvand.library().vand_write(*arguments, data, ctypes.byref(summary), _libvand.LINE_FN(on_line),
                                             None)
        result = WriteReport(summary.lines, summary.sent, summary.skipped, summary.refused, summary.failed,
                             summary.not_tried, tuple(reports))
        self._check(code, "vand_write", report=result)
        return result

    def survey(self, m_scales: int = 0) -> Survey:
        """The line survey (analin): m_scales Direct addresses polled (1-32; 0 for 32)."""
        out = _libvand.Survey()
        code = _libvand.library().vand_survey_line(self._live(), _int("vand_survey_line", "m_scales", m_scales),
                                                   ctypes.byref(out))
        count = min(out.scale_count, _libvand.SURVEY_MAX_SCALES)
        result = Survey(codepage.decode(out.kinds)[:out.kind_count], tuple(out.s_entry_line),
                        tuple(SurveyScale(e.number, codepage.decode(e.kind), codepage.decode(e.info))
                              for e in out.scales[:count]))
        self._check(code, "vand_survey_line", survey=result)
        return result
