"""End to end: vanddll.Scale over libvand, against vand-sim on UDP."""

import pytest

import vanddll
from vanddll import LineReport, Scale, VandError
from vanddll import _libvand
from vanddll.records import Plu
from vanddll.vand_codes import (VAND_E_ARGUMENT, VAND_E_BAUD, VAND_E_BUFFER, VAND_E_FRAMING, VAND_E_HOST,
                                VAND_E_LINE_TOO_LONG, VAND_E_OPERATION, VAND_E_RANGE, VAND_E_TIMEOUT, VAND_OK,
                                code_name)

# Its first label is longer than DNS allows: no resolver knows it, and no
# query leaves the machine.
UNRESOLVABLE = "x" * 64 + ".invalid"


def renamed(line, name):
    plu = Plu.from_line(line)
    plu.name = name
    return plu.to_line()


def assert_error(error, code):
    assert (error.code, error.name, error.text) == (code, code_name(code), vanddll.strerror(code))
    assert type(error) is vanddll.error_class(code)


def test_a_written_plu_reads_back_and_the_others_stay(sim_udp):
    with Scale.udp("127.0.0.1", sim_udp) as scale:
        line = renamed(scale.read("plr", "S", 5, 2, 2)[0], "QUINCES")
        report = scale.write("plw", "S", 5, 2, 2, [line])
        after = scale.read("plr", "S", 5, 1, 3)
    assert (report.lines, report.sent, report.skipped, report.refused, report.failed, report.not_tried) == (
        1, 1, 0, 0, 0, 0)
    assert report.reports == (LineReport(0, "sent", VAND_OK, line + "\r\n"),)
    assert after[1] == line
    assert [Plu.from_line(other).name for other in (after[0], after[2])] == ["APPLES", "BANANAS"]


def test_every_line_of_a_write_is_reported_and_a_refusal_ends_it(sim_udp):
    with Scale.udp("127.0.0.1", sim_udp) as scale:
        pears, bananas = scale.read("plr", "S", 5, 2, 3)
        sent = renamed(pears, "QUINCES")
        lines = [sent,
                 "S 06" + sent[4:],               # scale 6: not this write's scale
                 sent + " " * 124,                # longer than a write line may be
                 renamed(bananas, "PLANTAINS")]   # after the refusal
        with pytest.raises(VandError) as raised:
            scale.write("plw", "S", 5, 2, 3, lines)
        after = scale.read("plr", "S", 5, 2, 3)
    assert_error(raised.value, VAND_E_LINE_TOO_LONG)
    report = raised.value.report
    assert [(r.line, r.outcome, r.code, r.text) for r in report.reports] == [
        (0, "sent", VAND_OK, lines[0] + "\r\n"),
        (1, "skipped", VAND_OK, lines[1] + "\r\n"),
        (2, "refused", VAND_E_LINE_TOO_LONG, lines[2] + "\r\n"),
        (3, "not_tried", VAND_OK, lines[3] + "\r\n")]
    assert (report.lines, report.sent, report.skipped, report.refused, report.failed, report.not_tried) == (
        4, 1, 1, 1, 0, 1)
    assert after == [sent, bananas]


def test_a_text_longer_than_the_first_buffer_is_read_again_at_its_size(sim_udp, monkeypatch):
    library = _libvand.library()
    codes = []
    real = library.vand_read

    def counting(*arguments):
        codes.append(real(*arguments))
        return codes[-1]

    # Selector 99: ten lines a record, 200 lines for records 1 to 20.
    with Scale.udp("127.0.0.1", sim_udp) as scale:
        monkeypatch.setattr(Scale, "first_read_size", 1 << 20)
        whole = scale.read("plr", "S", 5, 1, 20, 99)
        monkeypatch.setattr(library, "vand_read", counting)
        for first_size in (16, 4096):
            monkeypatch.setattr(Scale, "first_read_size", first_size)
            assert scale.read("plr", "S", 5, 1, 20, 99) == whole
    assert codes == [VAND_E_BUFFER, VAND_OK] * 2
    assert len(whole) == 200 and all(line.startswith("S 05 0000") for line in whole)


@pytest.mark.parametrize("open_link, arguments, code, shown", [
    (Scale.udp, (UNRESOLVABLE, 5001), VAND_E_HOST, UNRESOLVABLE),
    (Scale.udp, ("127.0.0.1", 0), VAND_E_RANGE, "127.0.0.1"),
    (Scale.serial, ("COM1", 12345), VAND_E_BAUD, "12345"),
    (Scale.serial, ("COM1", 9600, "9N1"), VAND_E_FRAMING, "9N1"),
    (Scale.gateway, ("COM1", 12345), VAND_E_BAUD, "12345"),
])
def test_an_open_that_fails_raises_with_the_library_text(open_link, arguments, code, shown):
    with pytest.raises(VandError) as raised:
        open_link(*arguments)
    assert_error(raised.value, code)
    assert shown in raised.value.detail
    assert isinstance(raised.value, ConnectionError) == (code == VAND_E_HOST)


@pytest.mark.parametrize("call, code", [
    (lambda scale: scale.read("no-such-read", "S", 5, 1, 1), VAND_E_OPERATION),
    (lambda scale: scale.read("plw", "S", 5, 1, 1), VAND_E_OPERATION),     # a write named for a read
    (lambda scale: scale.write("plr", "S", 5, 1, 1, "x"), VAND_E_OPERATION),
    (lambda scale: scale.set_timeouts(50, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read("plr", "S", 5, 1 << 31, 1), VAND_E_RANGE),  # not cut to 32 bits
    # Numbers of the wrong kind are not cut to another number, and None is no text.
    (lambda scale: scale.read("plr", "S", 5.7, 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read("plr", "S", 5.0, 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read("plr", "S", True, 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read("plr", "S", None, 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read("plr", "S", "5", 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read(None, "S", 5, 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.write("plw", "S", 5, 1, 1, None), VAND_E_ARGUMENT),
    (lambda scale: scale.write("plw", "S", 5, 1, 1, 7), VAND_E_ARGUMENT),
    (lambda scale: scale.write("plw", "S", 5, 1.5, 1, "x"), VAND_E_ARGUMENT),
    # The library's own refusals: a mode but S or T, a selector beyond a byte.
    (lambda scale: scale.read("plr", "X", 5, 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read("plr", None, 5, 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read("plr", "ST", 5, 1, 1), VAND_E_ARGUMENT),
    (lambda scale: scale.read("plr", "S", 5, 1, 1, 256), VAND_E_RANGE),
])
def test_a_refused_call_raises_and_the_link_stays_usable(sim_udp, call, code):
    with Scale.udp("127.0.0.1", sim_udp) as scale:
        with pytest.raises(VandError) as raised:
            call(scale)
        assert len(scale.read("plr", "S", 5, 1, 2)) == 2
    assert raised.value.code == code


@pytest.mark.parametrize("open_link, arguments", [
    (Scale.udp, (None, 5001)),
    (Scale.udp, (b"127.0.0.1", 5001)),
    (Scale.udp, ("127.0.0.1", 5001.0)),
    (Scale.serial, (None, 9600)),
    (Scale.serial, ("COM1", 9600.5)),
    (Scale.gateway, ("COM1", "9600")),
    (Scale.gateway, ("COM1", 9600, None)),
])
def test_an_open_given_arguments_of_the_wrong_kind_raises_before_the_call(open_link, arguments):
    with pytest.raises(VandError) as raised:
        open_link(*arguments)
    assert (raised.value.code, raised.value.name) == (VAND_E_ARGUMENT, code_name(VAND_E_ARGUMENT))


def test_a_write_without_a_reply_is_unconfirmed(sim_udp):
    with Scale.udp("127.0.0.1", sim_udp) as scale:
        scale.set_timeouts(200, 0)
        line = scale.read("plr", "S", 5, 2, 2)[0].replace("S 05", "S 06", 1)
        with pytest.raises(VandError) as raised:
            scale.write("plw", "S", 6, 2, 2, [line])       # nobody answers scale 6
    assert_error(raised.value, VAND_E_TIMEOUT)
    report = raised.value.report
    assert [(r.outcome, r.code) for r in report.reports] == [("unconfirmed", VAND_E_TIMEOUT)]
    assert (report.failed, report.unconfirmed) == (1, 1)


def test_a_silent_scale_times_out_and_a_closed_link_is_refused(sim_udp):
    with Scale.udp("127.0.0.1", sim_udp) as scale:
        scale.set_timeouts(200, 0)
        with pytest.raises(TimeoutError) as raised:
            scale.read("versiobal", "S", 6, 0, 0)        # nobody answers scale 6
    assert_error(raised.value, VAND_E_TIMEOUT)
    with pytest.raises(ValueError):
        scale.read("plr", "S", 5, 1, 1)


def test_the_survey_finds_the_sample_line(sim_line_udp):
    with Scale.udp("127.0.0.1", sim_line_udp) as scale:
        scale.set_timeouts(200, 0)                      # address 4 is silent
        survey = scale.survey(4)
    assert survey.kinds == "0MSS0"
    assert survey.s_entry_lines == (-1, -1, 0) + (-1,) * 7   # scale 1 is the M scale of S entry 2
    assert [(s.number, s.kind) for s in survey.scales] == [(1, "M"), (2, "S"), (3, "S")]
    assert [s.info[:14] for s in survey.scales] == ["T 01 COUNTER 1", "T 02 COUNTER 2", "T 03 BACK ROOM"]
