"""What the calls of Scale return: write reports and line surveys, plain data."""

from dataclasses import dataclass
from typing import Tuple


@dataclass(frozen=True)
class LineReport:
    """What became of one line of a write text.

    line is its index (0 for the first), outcome one of "sent", "skipped",
    "refused", "unconfirmed", "not_tried", code the result code behind a
    refusal or an unconfirmed line (0 otherwise), text the line with its
    line end. An unconfirmed line was sent and got no reply in time, or a
    refusing one: the scale may hold its record or not.
    """

    line: int
    outcome: str
    code: int
    text: str


@dataclass(frozen=True)
class WriteReport:
    """The lines of a write counted by outcome, and each line's report;
    failed counts the unconfirmed lines (also named unconfirmed)."""

    lines: int
    sent: int
    skipped: int
    refused: int
    failed: int
    not_tried: int
    reports: Tuple[LineReport, ...]

    @property
    def unconfirmed(self) -> int:
        """The lines sent without a reply in time, or with a refusing one."""
        return self.failed


@dataclass(frozen=True)
class SurveyScale:
    """A scale that answered a survey: its number, kind ('M' or 'S') and
    information line."""

    number: int
    kind: str
    info: str


@dataclass(frozen=True)
class Survey:
    """A line survey: kinds per scale number from 0 ('M', 'S' or '0' for
    none), the line each S entry was found on (-1: none), and the scales
    that answered with their information lines."""

    kinds: str
    s_entry_lines: Tuple[int, ...]
    scales: Tuple[SurveyScale, ...]
