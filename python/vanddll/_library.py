"""Loading the shared library and declaring the prototypes of its exports."""

import ctypes
import ctypes.util
import os
import pathlib
import sys
import sysconfig
import threading
from typing import Callable, List, Optional, Type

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
_library: Optional[ctypes.CDLL] = None


def _install_prefixes() -> List[pathlib.Path]:
    """The prefixes this package may have been installed under, next to the
    library: PREFIX/lib/pythonX.Y/site-packages (pip --user, a venv),
    PREFIX/local/lib/pythonX.Y/dist-packages (Debian's pip --prefix) and
    PREFIX/Lib/site-packages (Windows)."""
    site = pathlib.Path(__file__).resolve().parent.parent
    if site.name not in ("site-packages", "dist-packages"):
        return []                                   # a source tree on PYTHONPATH
    prefix = site.parent.parent if site.parent.name == "Lib" else site.parent.parent.parent
    return [prefix, prefix.parent] if prefix.name == "local" else [prefix]


def _library_dirs(prefix: pathlib.Path) -> List[pathlib.Path]:
    if sys.platform == "win32":
        return [prefix / "bin", prefix / "lib"]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    dirs = [prefix / "lib" / multiarch] if multiarch else []
    return dirs + [prefix / "lib64", prefix / "lib"]


def candidates(variable: str, windows_name: str, posix_name: str, short_name: str) -> List[str]:
    """The files to try for a library, in order.

    An explicit path in the environment variable wins, so that tests run
    against the build tree and never against an older installed copy. Then
    the library installed under the same prefix as this package (cmake
    --install --prefix P beside pip install into P), then the system's
    search path, and last /usr/local/lib, where an install with CMake's
    default prefix puts it and the loader looks only after ldconfig.
    """
    explicit = os.environ.get(variable)
    if explicit:
        return [explicit]
    name = windows_name if sys.platform == "win32" else posix_name
    names = [str(d / name) for prefix in _install_prefixes() for d in _library_dirs(prefix) if (d / name).is_file()]
    names.append(name)
    if sys.platform == "win32":
        return names
    found = ctypes.util.find_library(short_name)
    if found and found not in names:
        names.append(found)
    fallback = f"/usr/local/lib/{posix_name}"
    if fallback not in names and os.path.isfile(fallback):
        names.append(fallback)
    return names


def load_first(names: List[str], loader: Callable[[str], ctypes.CDLL], what: str, variable: str) -> ctypes.CDLL:
    """The first of names that loader loads; OSError naming every attempt."""
    errors = []
    for candidate in names:
        try:
            return loader(candidate)
        except OSError as error:
            errors.append(f"{candidate}: {error}")
    raise OSError(f"cannot load the {what} library (set {variable} to its path): " + "; ".join(errors))


def declare(library: ctypes.CDLL) -> ctypes.CDLL:
    """Sets argtypes and restype of every export on a loaded library."""
    for name, _ordinal, kinds, _names in EXPORTS:
        function = getattr(library, name)
        function.argtypes = [_ARGUMENT_TYPES[k] for k in kinds]
        function.restype = ctypes.c_int
    return library


def library() -> ctypes.CDLL:
    """The loaded library with typed prototypes for all its exports.

    VANDDLL_LIBRARY names the file to load; without it the one installed
    under this package's prefix, else the system's search path is used
    (libVandDll.so.1, VandDll.dll on Windows).
    """
    global _library
    with _lock:
        if _library is None:
            loader: Type[ctypes.CDLL]
            if sys.platform == "win32":
                loader = ctypes.WinDLL          # the exports are stdcall
            else:
                loader = ctypes.CDLL
            names = candidates("VANDDLL_LIBRARY", "VandDll.dll", "libVandDll.so.1", "VandDll")
            _library = declare(load_first(names, loader, "VandDll", "VANDDLL_LIBRARY"))
        return _library
