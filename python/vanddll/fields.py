"""The fields of any file's record lines by name and kind, as libvand gives
them (vand_record_fields, vand_split_record): the same names as Plu's and as
vandctl's JSON."""

import ctypes
from typing import Dict, List, NamedTuple, Union

from . import _libvand, codepage
from .errors import VandError
from .vand_codes import VAND_E_BAD_FIELD, VAND_E_RANGE, VAND_E_SHORT_LINE, VAND_OK, code_name

# vand_field_kind, by value.
KINDS = ("text", "decimal", "hex", "digit", "six_bits", "raw", "zeros")
_NUMBERS = frozenset(("decimal", "digit", "six_bits"))


class RecordField(NamedTuple):
    """One field of a record line: its name, kind (one of KINDS), first
    column (from 0) and width in characters, the leading characters that
    are always '0', and whether a write takes it to the scale."""

    name: str
    kind: str
    column: int
    width: int
    zeros: int
    writable: bool


def _strerror(code: int) -> str:
    return codepage.decode(_libvand.library().vand_strerror(code))


def record_fields(op: str, extra: int = 0) -> List[RecordField]:
    """The fields of a line of op ("plr", "car", "cfg", ...; extra the type
    for cfg, cfgmr, cfgmw, bobr and bobw) in line order: mode, scale and
    record first. VandError for an operation without record lines."""
    fields = ctypes.POINTER(_libvand.Field)()
    count = ctypes.c_size_t()
    code = _libvand.library().vand_record_fields(op.encode("ascii"), extra, ctypes.byref(fields), ctypes.byref(count))
    if code != VAND_OK:
        raise VandError(code, f"{op}: {_strerror(code)}", "vand_record_fields", name=code_name(code))
    return [RecordField(codepage.decode(f.name), KINDS[f.kind], f.column, f.width, f.zeros, bool(f.writable))
            for f in fields[:count.value]]


def split_record(op: str, line: str, extra: int = 0) -> Dict[str, Union[int, str]]:
    """The fields of a line of op by name: numbers as numbers (a price in the
    smallest unit), texts without the blanks that pad them, other fields as
    their characters. ValueError, naming the field, for a line a write of op
    would refuse (or a decimal field of other characters)."""
    fields = record_fields(op, extra)
    data = codepage.encode(line)
    values = (_libvand.FieldValue * len(fields))()
    bad = ctypes.c_size_t()
    code = _libvand.library().vand_split_record(op.encode("ascii"), extra, data, len(data), values, len(fields),
                                                ctypes.byref(bad))
    if code in (VAND_E_BAD_FIELD, VAND_E_SHORT_LINE, VAND_E_RANGE):
        raise ValueError(f"not a {op} line: {line!r}: {fields[bad.value].name}: {_strerror(code)}")
    if code != VAND_OK:
        raise VandError(code, _strerror(code), "vand_split_record", name=code_name(code))
    out: Dict[str, Union[int, str]] = {}
    for field, value in zip(fields, values):
        if field.kind in _NUMBERS:
            out[field.name] = int(value.number)
        else:
            text = codepage.decode(ctypes.string_at(value.text, value.length)) if value.length else ""
            out[field.name] = text.rstrip(" ") if field.kind == "text" else text
    return out
