"""Loading the shared library and declaring the prototypes of its exports."""

import ctypes
import ctypes.util
import os
import sys
import threading

from ._prototypes import EXPORTS

# The C type of each argument kind of the export table.
_ARGUMENT_TYPES = {
    "m": ctypes.c_int,                      # 'S' or 'T', passed as an int
    "i": ctypes.c_int,
    "r": ctypes.POINTER(ctypes.c_char),     # a buffer that the library fills
    "w": ctypes.c_char_p,
    "p": ctypes.c_char_p,
    "a": ctypes.c_char_p,
    "v": ctypes.POINTER(ctypes.c_int),
}

_lock = threading.Lock()
_library = None


def _candidates():
    # An explicit path wins, so that tests run against the build tree and
    # never against an older installed copy.
    explicit = os.environ.get("VANDDLL_LIBRARY")
    if explicit:
        return [explicit]
    if sys.platform == "win32":
        return ["VandDll.dll"]
    names = ["libVandDll.so.1"]
    found = ctypes.util.find_library("VandDll")
    if found and found not in names:
        names.append(found)
    return names


def declare(library):
    """Sets argtypes and restype of every export on a loaded library."""
    for name, _ordinal, kinds, _names in EXPORTS:
        function = getattr(library, name)
        function.argtypes = [_ARGUMENT_TYPES[k] for k in kinds]
        function.restype = ctypes.c_int
    return library


def library():
    """The loaded library with typed prototypes for all its exports.

    VANDDLL_LIBRARY names the file to load; without it the system's search
    path is used (libVandDll.so.1, VandDll.dll on Windows).
    """
    global _library
    with _lock:
        if _library is None:
            loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
            errors = []
            for candidate in _candidates():
                try:
                    _library = declare(loader(candidate))
                    break
                except OSError as error:
                    errors.append(f"{candidate}: {error}")
            else:
                raise OSError("cannot load the VandDll library (set VANDDLL_LIBRARY to its path): "
                              + "; ".join(errors))
        return _library
