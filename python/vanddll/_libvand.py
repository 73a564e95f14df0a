"""Loading libvand and declaring the prototypes of the functions Scale calls.

The structures and callback types follow include/vand.h. libvand uses the
plain C calling convention on every system, so it is a CDLL on Windows too.
"""

import ctypes
import threading
from typing import Optional

from ._library import candidates, load_first

LIBRARY_VARIABLE = "VAND_LIBRARY"

c_int, c_size_t, c_char, c_char_p = ctypes.c_int, ctypes.c_size_t, ctypes.c_char, ctypes.c_char_p
SURVEY_MAX_SCALES = 38


class Handle(ctypes.Structure):
    """vand_t, never looked into."""


HANDLE = ctypes.POINTER(Handle)


class OpenError(ctypes.Structure):
    _fields_ = [("code", c_int), ("os_error", c_int), ("message", c_char * 160)]


class LineReport(ctypes.Structure):
    _fields_ = [("line", c_size_t), ("outcome", c_int), ("code", c_int)]


class WriteSummary(ctypes.Structure):
    _fields_ = [(name, c_size_t) for name in ("lines", "sent", "skipped", "refused", "failed", "not_tried")]


class ScaleEntry(ctypes.Structure):
    _fields_ = [("number", c_int), ("kind", c_char), ("info", c_char * 96)]


class Survey(ctypes.Structure):
    _fields_ = [("kind_count", c_size_t), ("kinds", c_char * 40), ("s_entry_line", c_int * 10),
                ("scale_count", c_size_t), ("scales", ScaleEntry * SURVEY_MAX_SCALES)]


class Field(ctypes.Structure):
    _fields_ = [("name", c_char_p), ("kind", c_int), ("column", ctypes.c_uint), ("width", ctypes.c_uint),
                ("zeros", ctypes.c_uint), ("writable", c_int), ("joins_next", c_int)]


class FieldValue(ctypes.Structure):
    _fields_ = [("text", ctypes.POINTER(c_char)), ("length", c_size_t), ("number", ctypes.c_ulonglong)]


# The line is passed as a pointer, not c_char_p: it is not zero-terminated
# where its length ends.
LINE_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(LineReport), ctypes.POINTER(c_char), c_size_t)

_RECORD = (HANDLE, c_char_p, c_char, c_int, c_int, c_int, c_int)   # h, op, mode, scale, first, last, extra
_OPEN_SERIAL = (HANDLE, (c_char_p, c_int, c_char_p, ctypes.POINTER(OpenError)))
PROTOTYPES = {
    "vand_version": (c_char_p, ()),
    "vand_strerror": (c_char_p, (c_int,)),
    "vand_open_udp": (HANDLE, (c_char_p, ctypes.c_uint, ctypes.POINTER(OpenError))),
    "vand_open_serial": _OPEN_SERIAL,
    "vand_open_gateway": _OPEN_SERIAL,
    "vand_close": (None, (HANDLE,)),
    "vand_set_timeouts": (c_int, (HANDLE, c_int, c_int)),
    "vand_last_os_error": (c_int, (HANDLE,)),
    "vand_read": (c_int, _RECORD + (ctypes.POINTER(c_char), c_size_t, ctypes.POINTER(c_size_t))),
    "vand_write": (c_int, _RECORD + (c_char_p, ctypes.POINTER(WriteSummary), LINE_FN, ctypes.c_void_p)),
    "vand_survey_line": (c_int, (HANDLE, c_int, ctypes.POINTER(Survey))),
    "vand_record_fields": (c_int, (c_char_p, c_int, ctypes.POINTER(ctypes.POINTER(Field)), ctypes.POINTER(c_size_t))),
    "vand_split_record": (c_int, (c_char_p, c_int, c_char_p, c_size_t, ctypes.POINTER(FieldValue), c_size_t,
                                  ctypes.POINTER(c_size_t))),
}

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def declare(library: ctypes.CDLL) -> ctypes.CDLL:
    """Sets argtypes and restype of each function of PROTOTYPES."""
    for name, (result, arguments) in PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = list(arguments)
    return library


def library() -> ctypes.CDLL:
    """libvand, loaded once, with typed prototypes.

    VAND_LIBRARY names the file to load; without it the one installed under
    this package's prefix, else the system's search path is used
    (libvand.so.1, vand.dll on Windows).
    """
    global _library
    with _lock:
        if _library is None:
            names = candidates(LIBRARY_VARIABLE, "vand.dll", "libvand.so.1", "vand")
            _library = declare(load_first(names, ctypes.CDLL, "libvand", LIBRARY_VARIABLE))
        return _library
