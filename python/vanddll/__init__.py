"""Python bindings of VandDll, the library that exchanges data with retail scales.

    import vanddll
    with vanddll.udp("192.168.1.50", 4001) as scale:
        for plu in scale.plu("S", 5, 1, 5):
            print(plu.record, plu.name, plu.price)
"""

from ._library import library
from ._prototypes import EXPORTS
from .errors import RESULT_CODES, VandError, result_name, result_text
from .link import Link, call, check, serial, udp
from .records import Plu, split_lines

__all__ = ["EXPORTS", "RESULT_CODES", "Link", "Plu", "VandError", "call", "check", "library",
           "result_name", "result_text", "serial", "split_lines", "udp"]
__version__ = "1.0.0"
