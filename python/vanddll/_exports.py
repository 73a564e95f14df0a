"""The exports of VandDll as methods of Link, one each, with the export's
arguments less its read buffers (test_tables holds them against the export
table and the header). ``pass`` is a keyword in Python: its method is
``password``.
"""

import os
from typing import Any, List, Optional, Sequence, Tuple, Union, cast

Mode = Union[str, int]
"""The mode letter, 'S' or 'T' (or its character code)."""
Text = Union[str, bytes, Sequence[str]]
"""A write text: a str or bytes as the library takes it, or a list of lines
(CR LF added where a line has none)."""
PathArg = Union[str, bytes, "os.PathLike[str]"]
"""A file on the PC; None takes the library's default file name."""


class Exports:
    """The 76 exports; Link runs them on the library's one open link."""

    def _run(self, export: str, *arguments: Any) -> Any:
        raise NotImplementedError

    def iniport(self, port: int) -> None:
        """Opens serial port COM<port+1> with the stored line settings.

        Export iniport (ordinal 1)."""
        self._run("iniport", port)

    def closeport(self) -> None:
        """Closes the serial port.

        Export closeport (ordinal 2)."""
        self._run("closeport")

    def cfg(self, mode: Mode, scale: int, type: int) -> List[str]:
        """Reads the configuration record that type selects (1: file 24, 2: 25, 3: 26, 4: 3, 5: 42,
        other: 11) as one text line. Returns the text lines without CR LF.

        Export cfg (ordinal 3)."""
        return cast(List[str], self._run("cfg", mode, scale, type))

    def car(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 0, one text line per record. Returns the text lines
        without CR LF.

        Export car (ordinal 4)."""
        return cast(List[str], self._run("car", mode, scale, first, last))

    def caw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 0, one record per text line of buffer (records first..last only).

        Export caw (ordinal 5)."""
        self._run("caw", mode, scale, first, last, buffer)

    def famr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 2, one text line per record. Returns the text lines
        without CR LF.

        Export famr (ordinal 6)."""
        return cast(List[str], self._run("famr", mode, scale, first, last))

    def famw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 2, one record per text line of buffer (records first..last only).

        Export famw (ordinal 7)."""
        self._run("famw", mode, scale, first, last, buffer)

    def pldr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 4, one text line per record. Returns the text lines
        without CR LF.

        Export pldr (ordinal 8)."""
        return cast(List[str], self._run("pldr", mode, scale, first, last))

    def pldw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 4, one record per text line of buffer (records first..last only).

        Export pldw (ordinal 9)."""
        self._run("pldw", mode, scale, first, last, buffer)

    def acvnr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 7, one text line per record. Returns the text lines
        without CR LF.

        Export acvnr (ordinal 10)."""
        return cast(List[str], self._run("acvnr", mode, scale, first, last))

    def acplr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 8, one text line per record. Returns the text lines
        without CR LF.

        Export acplr (ordinal 11)."""
        return cast(List[str], self._run("acplr", mode, scale, first, last))

    def cdir(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 9, one text line per record. Returns the text lines
        without CR LF.

        Export cdir (ordinal 12)."""
        return cast(List[str], self._run("cdir", mode, scale, first, last))

    def chor(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 10, one text line per record. Returns the text lines
        without CR LF.

        Export chor (ordinal 13)."""
        return cast(List[str], self._run("chor", mode, scale, first, last))

    def relr(self, mode: Mode, scale: int) -> List[str]:
        """Reads record 0 of file 20. Returns the text lines without CR LF.

        Export relr (ordinal 14)."""
        return cast(List[str], self._run("relr", mode, scale))

    def relw(self, mode: Mode, scale: int, buffer: Text) -> None:
        """Writes file 20 from the first line of buffer only.

        Export relw (ordinal 15)."""
        self._run("relw", mode, scale, buffer)

    def plr(self, mode: Mode, scale: int, first: int, last: int, selector: int = 0) -> List[str]:
        """Reads PLU records first..last of file 1; a selector of 90 or more reads sub-records
        0..selector-90 of each record, one line each (vanddll.Plu gives their fields). Returns
        the text lines without CR LF.

        Export plr (ordinal 16)."""
        return cast(List[str], self._run("plr", mode, scale, first, last, selector))

    def plw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 1, one record per text line of buffer (records first..last only).

        Export plw (ordinal 17)."""
        self._run("plw", mode, scale, first, last, buffer)

    def cbr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 28, one text line per record. Returns the text lines
        without CR LF.

        Export cbr (ordinal 18)."""
        return cast(List[str], self._run("cbr", mode, scale, first, last))

    def cbw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 28, one record per text line of buffer (records first..last only).

        Export cbw (ordinal 19)."""
        self._run("cbw", mode, scale, first, last, buffer)

    def totvnxr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 30, one text line per record. Returns the text lines
        without CR LF.

        Export totvnxr (ordinal 20)."""
        return cast(List[str], self._run("totvnxr", mode, scale, first, last))

    def opvnxr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 31, one text line per record. Returns the text lines
        without CR LF.

        Export opvnxr (ordinal 21)."""
        return cast(List[str], self._run("opvnxr", mode, scale, first, last))

    def fimr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 34, one text line per record. Returns the text lines
        without CR LF.

        Export fimr (ordinal 22)."""
        return cast(List[str], self._run("fimr", mode, scale, first, last))

    def fimw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 34, one record per text line of buffer (records first..last only).

        Export fimw (ordinal 23)."""
        self._run("fimw", mode, scale, first, last, buffer)

    def vnr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 35, one text line per record. Returns the text lines
        without CR LF.

        Export vnr (ordinal 24)."""
        return cast(List[str], self._run("vnr", mode, scale, first, last))

    def vnw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 35, one record per text line of buffer (records first..last only).

        Export vnw (ordinal 25)."""
        self._run("vnw", mode, scale, first, last, buffer)

    def lotr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records 0..first of file 40 (last is not used). Returns the text lines without CR
        LF.

        Export lotr (ordinal 26)."""
        return cast(List[str], self._run("lotr", mode, scale, first, last))

    def lotw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 40, one record per text line of buffer (records first..last only).

        Export lotw (ordinal 27)."""
        self._run("lotw", mode, scale, first, last, buffer)

    def prplr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 50, one text line per record. Returns the text lines
        without CR LF.

        Export prplr (ordinal 28)."""
        return cast(List[str], self._run("prplr", mode, scale, first, last))

    def prplw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 50, one record per text line of buffer (records first..last only).

        Export prplw (ordinal 29)."""
        self._run("prplw", mode, scale, first, last, buffer)

    def mermr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 48, one text line per record. Returns the text lines
        without CR LF.

        Export mermr (ordinal 30)."""
        return cast(List[str], self._run("mermr", mode, scale, first, last))

    def clrmerm(self, mode: Mode, scale: int, flag: int) -> None:
        """Clears the 32 records of file 48 from a built-in line, one write per record: every field
        0, the last one 99 when flag is not 0 (record byte 20 0x99).

        Export clrmerm (ordinal 31)."""
        self._run("clrmerm", mode, scale, flag)

    def cmdr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 46, one text line per record. Returns the text lines
        without CR LF.

        Export cmdr (ordinal 32)."""
        return cast(List[str], self._run("cmdr", mode, scale, first, last))

    def clrcmd(self, mode: Mode, scale: int, flag: int) -> None:
        """Clears the 32 records of file 46 as clrmerm does file 48.

        Export clrcmd (ordinal 33)."""
        self._run("clrcmd", mode, scale, flag)

    def cfgmr(self, mode: Mode, scale: int, type: int) -> List[str]:
        """Reads the file-99 configuration record that type selects (0: file 27, 1: 26, 2: 37,
        other: 27). Returns the text lines without CR LF.

        Export cfgmr (ordinal 34)."""
        return cast(List[str], self._run("cfgmr", mode, scale, type))

    def cfgmw(self, mode: Mode, scale: int, type: int, buffer: Text) -> None:
        """Writes the file-99 configuration record that type selects, as cfgmr reads it.

        Export cfgmw (ordinal 35)."""
        self._run("cfgmw", mode, scale, type, buffer)

    def ivar(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads file 33; a last above 3 is taken as 3. Returns the text lines without CR LF.

        Export ivar (ordinal 36)."""
        return cast(List[str], self._run("ivar", mode, scale, first, last))

    def ivaw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 33, one record per text line of buffer (records first..last only).

        Export ivaw (ordinal 37)."""
        self._run("ivaw", mode, scale, first, last, buffer)

    def clrvnx(self, mode: Mode, scale: int) -> None:
        """Clears record 0 of file 30 (totals) from a built-in line.

        Export clrvnx (ordinal 38)."""
        self._run("clrvnx", mode, scale)

    def tcadr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 36, one text line per record. Returns the text lines
        without CR LF.

        Export tcadr (ordinal 39)."""
        return cast(List[str], self._run("tcadr", mode, scale, first, last))

    def tcadw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 36, one record per text line of buffer (records first..last only).

        Export tcadw (ordinal 40)."""
        self._run("tcadw", mode, scale, first, last, buffer)

    def tlotr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 51, one text line per record. Returns the text lines
        without CR LF.

        Export tlotr (ordinal 41)."""
        return cast(List[str], self._run("tlotr", mode, scale, first, last))

    def tlotw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 51, one record per text line of buffer (records first..last only).

        Export tlotw (ordinal 42)."""
        self._run("tlotw", mode, scale, first, last, buffer)

    def cor(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 52, one text line per record. Returns the text lines
        without CR LF.

        Export cor (ordinal 43)."""
        return cast(List[str], self._run("cor", mode, scale, first, last))

    def cow(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 52, one record per text line of buffer (records first..last only).

        Export cow (ordinal 44)."""
        self._run("cow", mode, scale, first, last, buffer)

    def bobr(self, mode: Mode, scale: int, first: int, last: int, type: int) -> List[str]:
        """Reads file 53 (type 1), 55 (type 2), 56 (type 3) or 54 (other types). Returns the text
        lines without CR LF.

        Export bobr (ordinal 45)."""
        return cast(List[str], self._run("bobr", mode, scale, first, last, type))

    def bobw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text, type: int) -> None:
        """Writes the file that type selects, as bobr.

        Export bobw (ordinal 46)."""
        self._run("bobw", mode, scale, first, last, buffer, type)

    def bloq(self, mode: Mode, scale: int) -> None:
        """Special command: blocks the scale.

        Export bloq (ordinal 47)."""
        self._run("bloq", mode, scale)

    def clrgt(self, mode: Mode, scale: int, value: int) -> None:
        """Special command: clears totals as value selects, followed by a confirming frame.

        Export clrgt (ordinal 48)."""
        self._run("clrgt", mode, scale, value)

    def openport(self, port: int, baud: int, parity: int, data_bits: int, stop_bits: int,
                 option: int, device_type: int) -> None:
        """Stores the serial settings (port, baud index, parity, data bits less four, stop bits
        index, option, device type: 0 gateway, 1 Direct, 2 Direct Scale-Converter) and opens
        COM<port+1>.

        Export openport (ordinal 49)."""
        self._run("openport", port, baud, parity, data_bits, stop_bits, option, device_type)

    def ltest(self) -> str:
        """Line test: one character per scale address from 1, 'M', 'S' or '0' for no answer. Returns
        its text.

        Export ltest (ordinal 50)."""
        return cast(str, self._run("ltest"))

    def delplu(self, mode: Mode, scale: int, first: int, last: int, selector: int) -> None:
        """Deletes PLU records first..last: each is written with 32 data bytes of zeros. selector 0
        or 90 deletes each record itself; 1 to 9 only that sub-record; 91 to 99 the record and
        then its sub-records 1 to selector - 90.

        Export delplu (ordinal 51)."""
        self._run("delplu", mode, scale, first, last, selector)

    def setdebug(self, trace: int, info: int, data: int, errors: int) -> None:
        """Trace log switches: trace starts or stops the log writer; info, data and errors choose
        the kinds of lines.

        Export setdebug (ordinal 52)."""
        self._run("setdebug", trace, info, data, errors)

    def epromr(self) -> List[str]:
        """Reads the EPROM record (file 63, sent as 200) in mode T from scale 0. Returns the text
        lines without CR LF.

        Export epromr (ordinal 53)."""
        return cast(List[str], self._run("epromr"))

    def epromw(self, buffer: Text) -> None:
        """Writes the EPROM record (file 63, sent as 200) in mode T to scale 0.

        Export epromw (ordinal 54)."""
        self._run("epromw", buffer)

    def epldr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 49, one text line per record. Returns the text lines
        without CR LF.

        Export epldr (ordinal 55)."""
        return cast(List[str], self._run("epldr", mode, scale, first, last))

    def epldw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 49, one record per text line of buffer (records first..last only).

        Export epldw (ordinal 56)."""
        self._run("epldw", mode, scale, first, last, buffer)

    def ifack(self) -> None:
        """Probes the gateway box on the serial port with ENQ, waiting 300 ms for an ACK each time.

        Export ifack (ordinal 57)."""
        self._run("ifack")

    def racr(self, mode: Mode, scale: int, first: int, last: int) -> List[str]:
        """Reads records first..last of file 54, one text line per record. Returns the text lines
        without CR LF.

        Export racr (ordinal 58)."""
        return cast(List[str], self._run("racr", mode, scale, first, last))

    def racw(self, mode: Mode, scale: int, first: int, last: int, buffer: Text) -> None:
        """Writes file 54, one record per text line of buffer (records first..last only).

        Export racw (ordinal 59)."""
        self._run("racw", mode, scale, first, last, buffer)

    def logor(self, mode: Mode, scale: int, path: Optional[PathArg] = None) -> None:
        """Reads the logo (file 38, records 47 down to 0) into a bitmap file at path, or logor.bmp
        in the current directory when path is null or empty: 192 x 48 pixels, 1 bit per pixel,
        1214 bytes, record 47 the first row stored (the bottom one).

        Export logor (ordinal 60)."""
        self._run("logor", mode, scale, path)

    def logow(self, mode: Mode, scale: int, path: Optional[PathArg] = None) -> None:
        """Writes the logo from a bitmap file as logor writes it: exactly 192 x 48 pixels, one plane
        of 1 bit per pixel, uncompressed, rows stored bottom row first; the first row goes to
        record 47, a black pixel as a set bit on the scale.

        Export logow (ordinal 61)."""
        self._run("logow", mode, scale, path)

    def formr(self, mode: Mode, scale: int, path: Optional[PathArg] = None) -> None:
        """Reads the format picture (file 39, records 255 down to 0) into a bitmap file as logor
        does the logo: 192 x 256 pixels, 6206 bytes, formr.bmp when path is null or empty.

        Export formr (ordinal 62)."""
        self._run("formr", mode, scale, path)

    def formw(self, mode: Mode, scale: int, path: Optional[PathArg] = None) -> None:
        """Writes the format picture from a bitmap file of 192 x 256 pixels, with the rules and
        results of logow; the first row goes to record 255.

        Export formw (ordinal 63)."""
        self._run("formw", mode, scale, path)

    def password(self, mode: Mode, scale: int, buffer: Text) -> None:
        """Sets the scale password: six decimal digits.

        Export pass (ordinal 64)."""
        self._run("pass", mode, scale, buffer)

    def labelw(self, mode: Mode, scale: int, label: int, path: Optional[PathArg] = None) -> None:
        """Writes label number label (0-9) from the label file at path.

        Export labelw (ordinal 65)."""
        self._run("labelw", mode, scale, label, path)

    def label_er(self, mode: Mode, scale: int, label: int) -> None:
        """Erases label number label.

        Export label_er (ordinal 66)."""
        self._run("label_er", mode, scale, label)

    def labelr(self, mode: Mode, scale: int, label: int, path: Optional[PathArg] = None) -> None:
        """Reads label number label (0-9) into a file of the label's length (record 0's first two
        bytes, big-endian), from records 0, 1, ... of 32 bytes.

        Export labelr (ordinal 67)."""
        self._run("labelr", mode, scale, label, path)

    def opensocket(self, address: str, local_port: int, remote_port: int) -> None:
        """Opens the UDP link to the scale at address (dotted IPv4) and remote_port; local_port is
        only traced.

        Export opensocket (ordinal 68)."""
        self._run("opensocket", address, local_port, remote_port)

    def closesockets(self) -> None:
        """Closes the UDP link.

        Export closesockets (ordinal 69)."""
        self._run("closesockets")

    def versiobal(self, mode: Mode, scale: int) -> List[str]:
        """Reads record 0 of file 45 (the scale version). Returns the text lines without CR LF.

        Export versiobal (ordinal 70)."""
        return cast(List[str], self._run("versiobal", mode, scale))

    def settimeouts(self, timeout: int, retries: int, num_m: int) -> None:
        """Reply time-out in milliseconds (counted in whole seconds on UDP), retries, and the number
        of scales the line analysis polls; -1 keeps a setting.

        Export settimeouts (ordinal 71)."""
        self._run("settimeouts", timeout, retries, num_m)

    def setparams(self, values: Sequence[int]) -> None:
        """values holds four numbers: time-out, retries, scales polled, a fourth kept value; -1
        keeps a setting.

        Export setparams (ordinal 72)."""
        self._run("setparams", values)

    def FDebug(self, mode: Mode, scale: int, unused1: int, unused2: int) -> List[str]:
        """Reads record 0 of file 57; the third and fourth arguments are not used. Returns the text
        lines without CR LF.

        Export FDebug (ordinal 73)."""
        return cast(List[str], self._run("FDebug", mode, scale, unused1, unused2))

    def Displayr(self, mode: Mode, scale: int) -> List[str]:
        """Reads record 0 of file 21 (the display). Returns the text lines without CR LF.

        Export Displayr (ordinal 74)."""
        return cast(List[str], self._run("Displayr", mode, scale))

    def Clau(self, unused: int) -> None:
        """Pulse sequence on the serial port control lines.

        Export Clau (ordinal 75)."""
        self._run("Clau", unused)

    def analin(self) -> Tuple[str, str, str]:
        """Line analysis: polls the scales of the line (numM of settimeouts of them) and reports the
        S entries found, the kind of each scale number and the information lines of the scales
        that answered. Returns the texts of s_entries, scale_kinds and scale_info.

        Export analin (ordinal 100)."""
        return cast(Tuple[str, str, str], self._run("analin"))
