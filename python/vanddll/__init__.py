"""Python bindings of VandDll, the library that exchanges data with retail scales.

    import vanddll
    with vanddll.udp("192.168.1.50", 4001) as scale:
        for plu in scale.plu("S", 5, 1, 5):
            print(plu.record, plu.name, plu.price)

The context API, libvand, one handle per link:

    with vanddll.Scale.udp("192.168.1.50", 4001) as scale:
        lines = scale.read("plr", "S", 5, 1, 5)
"""

from ._library import library
from ._prototypes import EXPORTS
from .fields import RecordField, record_fields, split_record
from .errors import (RESULT_CODES, VandError, VandLinkError, VandRefused, VandTimeout, error_class, error_for,
                     result_name, result_text)
from .link import Link, call, check, serial, udp
from .records import Plu, split_lines
from .reports import LineReport, Survey, SurveyScale, WriteReport
from .scale import Scale, strerror

__all__ = ["EXPORTS", "RESULT_CODES", "LineReport", "Link", "Plu", "RecordField", "Scale", "Survey", "SurveyScale", "VandError",
           "VandLinkError", "VandRefused", "VandTimeout", "WriteReport", "call", "check", "error_class",
           "error_for", "library", "record_fields", "result_name", "result_text", "serial", "split_lines", "split_record",
           "strerror", "udp"]
__version__ = "1.0.0"
