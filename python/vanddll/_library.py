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


def candidates(variable, windows_name, posix_name, short_name):
    """The files to try for a library, in order.

    An explicit path in the environment variable wins, so that tests run
    against the build tree and never against an older installed copy; else
    the system's search path is asked for the library's names.
    """
    explicit = os.environ.get(variable)
    if explicit:
        return [explicit]
    if sys.platform == "win32":
        return [windows_name]
    names = [posix_name]
    found = ctypes.util.find_library(short_name)
    if found and found not in names:
        names.append(found)
    return names


def load_first(names, loader, what, variable):
    """The first of names that loader loads; OSError naming every attempt."""
    errors = []
    for candidate in names:
        try:
            return loader(candidate)
        except OSError as error:
            errors.append(f"{candidate}: {error}")
    raise OSError(f"cannot load the {what} library (set {variable} to its path): " + "; ".join(errors))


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
            names = candidates("VANDDLL_LIBRARY", "VandDll.dll", "libVandDll.so.1", "VandDll")
            _library = declare(load_first(names, loader, "VandDll", "VANDDLL_LIBRARY"))
        return _library
