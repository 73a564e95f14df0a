"""Calling the exports: sized read buffers, checked numbers, links as contexts."""

import ctypes
import operator
import os
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, Tuple

from . import codepage
from ._exports import Exports, Mode, PathArg
from ._library import library
from ._prototypes import EXPORTS
from .errors import VANDDLL_E_NULL_ARGUMENT, VANDDLL_E_RANGE, VandError, error_for
from .records import Plu, split_lines

_BY_NAME = {name: (kinds, names) for name, _ordinal, kinds, names in EXPORTS}

# The library's bounds: a record line is at most 160 characters with CR LF,
# record numbers travel in two bytes.
LINE_ROOM = 160
LAST_RECORD = 65535
# Room for the reads of one record or a fixed structure, well above the
# longest answer of each (see vanddll.h).
_FIXED_ROOM = {
    "ltest": (64,),
    "analin": (128, 64, 40 * LINE_ROOM),
    "FDebug": (4 * LINE_ROOM,),
}
_ONE_RECORD_ROOM = 4 * LINE_ROOM + 1
# A read that would need more is refused before anything is allocated or
# sent (a gateway plr of every record with selector 9999 would need 100 GB).
LARGEST_READ = 256 << 20
# Text crosses the interface in the PC's code page.
ENCODING = codepage.ENCODING

_INT_MIN, _INT_MAX = -(1 << 31), (1 << 31) - 1


def _int(export: str, name: str, value: Any) -> int:
    if value is None:
        raise VandError(VANDDLL_E_NULL_ARGUMENT, f"{name} is not given", export)
    # A float or a text would be cut to another number on the way (5.7 to
    # scale 5), and True is no scale number either.
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise VandError(VANDDLL_E_RANGE, f"{name} {value!r} is not a whole number", export)
    number: int = operator.index(value)
    if not _INT_MIN <= number <= _INT_MAX:
        # ctypes would cut it to 32 bits and reach another scale or record.
        raise VandError(VANDDLL_E_RANGE, f"{name} {number} does not fit in 32 bits", export)
    return number


def _mode(export: str, value: Any) -> int:
    if value is None:
        raise VandError(VANDDLL_E_NULL_ARGUMENT, "mode is not given", export)
    if isinstance(value, str):
        if len(value) != 1:
            raise VandError(VANDDLL_E_RANGE, f"mode is one letter, not {value!r}", export)
        return ord(value)
    return _int(export, "mode", value)


def _record_count(export: str, values: Dict[str, int]) -> int:
    """Records that a range read of export writes, checked before sizing."""
    first, last = values.get("first", 0), values.get("last", 0)
    for name in ("first", "last"):
        if name in values and not 0 <= values[name] <= LAST_RECORD and not (
                export == "lotr" and name == "last"):
            # The library refuses it too; refusing here keeps a huge range
            # from sizing a huge buffer.
            raise VandError(VANDDLL_E_RANGE, f"{name} {values[name]} is outside 0-{LAST_RECORD}", export)
    if export == "lotr":
        return first + 1                      # records 0..first
    if export == "ivar":
        last = min(last, 3)
    count = abs(last - first) + 1
    selector = values.get("selector", 0)
    if export == "plr" and selector >= 90:
        count *= selector - 89
    return count


def _read_sizes(export: str, kinds: str, values: Dict[str, int]) -> Tuple[int, ...]:
    if export in _FIXED_ROOM:
        return _FIXED_ROOM[export]
    if "first" in values and export != "FDebug":
        size = _record_count(export, values) * LINE_ROOM + 1
        if kinds.count("r") and size > LARGEST_READ:
            raise ValueError(f"{export}: the read would need {size} bytes, more than {LARGEST_READ}: "
                             "read the range in parts")
        return (size,)
    return (_ONE_RECORD_ROOM,) * kinds.count("r")


def _text(export: str, name: str, value: Any) -> bytes:
    if value is None:
        # The library would answer a missing text with a code of its own
        # only after the link is checked; refused here, before the call.
        raise VandError(VANDDLL_E_NULL_ARGUMENT, f"{name} is not given", export)
    if isinstance(value, (list, tuple)):
        value = "".join(line if line.endswith("\r\n") else line + "\r\n" for line in value)
    if isinstance(value, str):
        value = codepage.encode(value)
    if not isinstance(value, (bytes, bytearray, memoryview)):
        # bytes() would make a number into that many NULs: an empty text.
        raise VandError(VANDDLL_E_RANGE, f"{name} {value!r} is not a text", export)
    return bytes(value)


def call(export: str, *arguments: Any) -> Tuple[int, List[str]]:
    """Calls an export with the arguments it takes, less its read buffers,
    without raising for its result code.

    Returns (code, texts): the result code and the text of each read buffer.
    """
    if export not in _BY_NAME:
        raise AttributeError(f"VandDll has no export {export!r}")
    kinds, names = _BY_NAME[export]
    given = [k for k in kinds if k != "r"]
    if len(arguments) != len(given):
        wanted = " ".join(n for n, k in zip(names, kinds) if k != "r")
        raise TypeError(f"{export} takes {len(given)} arguments ({wanted}), {len(arguments)} given")
    values: Dict[str, int] = {}
    converted: List[Any] = []
    it = iter(arguments)
    for kind, name in zip(kinds, names):
        if kind == "r":
            converted.append(None)
            continue
        value = next(it)
        if kind == "m":
            value = _mode(export, value)
        elif kind == "i":
            value = _int(export, name, value)
            values[name] = value
        elif kind == "v":
            numbers = [_int(export, name, v) for v in value]
            if len(numbers) != 4:
                raise ValueError(f"{export}: {name} holds four numbers")
            value = (ctypes.c_int * 4)(*numbers)
        elif kind == "w":
            value = _text(export, name, value)
        elif kind == "p":
            value = None if value is None else os.fsencode(value)   # None: the library's default file
        else:
            if not isinstance(value, str):
                code = VANDDLL_E_NULL_ARGUMENT if value is None else VANDDLL_E_RANGE
                raise VandError(code, f"{name} {value!r} is not a text", export)
            value = value.encode("ascii")
        converted.append(value)
    buffers = [ctypes.create_string_buffer(size) for size in _read_sizes(export, kinds, values)]
    slots = iter(buffers)
    converted = [next(slots) if k == "r" else v for k, v in zip(kinds, converted)]
    code = getattr(library(), export)(*converted)
    return code, [codepage.decode(b.value) for b in buffers]


def check(export: str, *arguments: Any, ok: Iterable[int] = (0,)) -> List[str]:
    """As call, raising VandError when the code is not one of ok."""
    code, texts = call(export, *arguments)
    if code not in ok:
        raise error_for(code, export=export)
    return texts


class Link(Exports):
    """The library's one open link, every export a method (help(Link) lists
    them); a context manager that closes the link.

    Read buffers are not passed: a read returns its records as a list of
    lines (analin: three texts; ltest: its text); any other call returns
    None. A result code other than success raises VandError (or the
    subclass of its cause).
    """

    def __init__(self, close: Optional[Callable[[], object]]) -> None:
        self._close = close

    def close(self) -> None:
        """Closes the link (once; again does nothing)."""
        if self._close is not None:
            close, self._close = self._close, None
            close()

    def __enter__(self) -> "Link":
        return self

    def __exit__(self, *_exc: object) -> None:
        self.close()

    def _run(self, export: str, *arguments: Any) -> Any:
        ok = (1,) if export == "settimeouts" else (0,)   # settimeouts always says 1
        texts = check(export, *arguments, ok=ok)
        if export in ("ltest", "analin"):
            return texts[0] if len(texts) == 1 else tuple(texts)
        return split_lines(texts[0]) if len(texts) == 1 else None

    def plu(self, mode: Mode, scale: int, first: int, last: int, selector: int = 0) -> List[Plu]:
        """PLU records first..last as Plu objects (plr)."""
        return [Plu.from_line(line) for line in self.plr(mode, scale, first, last, selector)]


def udp(address: str, port: int, local_port: int = 0) -> Link:
    """Opens the UDP link to the scale at address:port (dotted IPv4; the
    scales' port is usually 4001); a context manager."""
    check("opensocket", address, local_port, port)
    return Link(lambda: call("closesockets"))


def serial(com: int, device: Optional[PathArg] = None,
           settings: Optional[Sequence[int]] = None) -> Link:
    """Opens serial port COM<com> (1 for COM1); a context manager.

    device names the file that COM<com> stands for (Linux); settings, when
    given, is openport's (baud, parity, data_bits, stop_bits, option,
    device_type), else the stored settings are used.
    """
    if device is not None:
        os.environ[f"VANDDLL_COM{int(com)}"] = os.fsdecode(device)
    if settings is None:
        check("iniport", com - 1)
    else:
        check("openport", com - 1, *settings)
    return Link(lambda: call("closeport"))
