"""End to end: the bindings over UDP against vand-sim."""

import pytest

import vanddll
from vanddll.errors import (VANDDLL_E_NULL_ARGUMENT, VANDDLL_E_PASSWORD, VANDDLL_E_RANGE, VANDDLL_E_SOCKET_OPEN,
                            VANDDLL_E_TIMEOUT)


def test_reads_the_sample_plus_as_named_fields(sim_udp):
    with vanddll.udp("127.0.0.1", sim_udp) as scale:
        plus = scale.plu("S", 5, 1, 5)
    assert [(p.record, p.name, p.price) for p in plus] == [
        (1, "APPLES", 1250), (2, "PEARS", 2390), (3, "BANANAS", 995), (4, "ORANGES", 1500), (5, "LEMONS", 3120)]


def test_a_written_plu_reads_back_and_the_others_stay(sim_udp):
    with vanddll.udp("127.0.0.1", sim_udp) as scale:
        plu = scale.plu("S", 5, 2, 2)[0]
        plu.name, plu.price = "PEARS CONFERENCE", 2450
        scale.plw("S", 5, 2, 2, [plu.to_line()])
        after = scale.plu("S", 5, 1, 3)
    assert after[1] == plu
    assert (after[0].name, after[2].name) == ("APPLES", "BANANAS")


def test_every_sub_record_line_reads_as_a_plu_and_back(sim_udp):
    with vanddll.udp("127.0.0.1", sim_udp) as scale:
        lines = scale.plr("S", 5, 1, 1, 255)
        plus = scale.plu("S", 5, 1, 1, 255)
    assert [p.flag_bits45 for p in plus[1:]] == list(range(1, 166))
    assert [p.to_line() for p in plus] == lines


@pytest.mark.parametrize("export, arguments, count", [
    ("plr", ("S", 5, 1, 20, 99), 200),    # ten lines a record
    ("lotr", ("S", 5, 30, 30), 31),       # records 0..first, whatever last says
])
def test_reads_that_give_more_lines_than_the_range_get_room_for_them(sim_udp, export, arguments, count):
    # A buffer sized for one line per record of first..last would be overrun.
    with vanddll.udp("127.0.0.1", sim_udp):
        code, texts = vanddll.call(export, *arguments)
    assert code == 0
    assert len(vanddll.split_lines(texts[0])) == count


@pytest.mark.parametrize("export, arguments, code", [
    ("plr", ("S", 5, 0, 2_000_000_000, 0), VANDDLL_E_RANGE),   # refused before sizing a buffer
    ("car", ("S", 5, 70000, 1), VANDDLL_E_RANGE),
    ("bloq", ("S", 4294967301), VANDDLL_E_RANGE),              # not cut to scale 5
    ("pass", ("S", 5, "12345"), VANDDLL_E_PASSWORD),
    ("pass", ("S", 5, "1234567"), VANDDLL_E_PASSWORD),
    # Numbers of the wrong kind are not cut to another number; None is no text.
    ("bloq", ("S", 5.7), VANDDLL_E_RANGE),
    ("bloq", ("S", True), VANDDLL_E_RANGE),
    ("bloq", ("S", None), VANDDLL_E_NULL_ARGUMENT),
    ("bloq", (None, 5), VANDDLL_E_NULL_ARGUMENT),
    ("plr", ("S", 5, 1.0, 1, 0), VANDDLL_E_RANGE),
    ("plw", ("S", 5, 1, 1, None), VANDDLL_E_NULL_ARGUMENT),
    ("plw", ("S", 5, 1, 1, 3), VANDDLL_E_RANGE),
    ("opensocket", (None, 0, 5001), VANDDLL_E_NULL_ARGUMENT),
    ("opensocket", (b"127.0.0.1", 0, 5001), VANDDLL_E_RANGE),
    # The library's own: a selector beyond one byte, a label beyond 9.
    ("plr", ("S", 5, 1, 1, 256), VANDDLL_E_RANGE),
    ("label_er", ("S", 5, 10), VANDDLL_E_RANGE),
])
def test_refusals_raise_with_the_header_name(sim_udp, export, arguments, code):
    with vanddll.udp("127.0.0.1", sim_udp):
        with pytest.raises(vanddll.VandError) as raised:
            vanddll.check(export, *arguments)
    assert raised.value.code == code
    assert raised.value.name == vanddll.result_name(code)


def test_a_read_too_large_for_memory_is_refused_before_the_call(sim_udp):
    with vanddll.udp("127.0.0.1", sim_udp):
        with pytest.raises(ValueError, match="read the range in parts"):
            vanddll.call("plr", "S", 5, 0, 65535, 345)
        assert vanddll.call("plr", "S", 5, 1, 1, 0)[0] == 0   # the link is still usable


def test_a_silent_scale_times_out(sim_udp):
    with vanddll.udp("127.0.0.1", sim_udp) as scale:
        scale.settimeouts(0, 1, -1)
        try:
            with pytest.raises(TimeoutError) as raised:
                scale.versiobal("S", 6)          # nobody answers scale 6
        finally:
            scale.settimeouts(6000, 3, -1)
    assert isinstance(raised.value, vanddll.VandTimeout)
    assert raised.value.code == VANDDLL_E_TIMEOUT


def test_the_context_closes_the_link_even_after_an_error(sim_udp):
    with pytest.raises(vanddll.VandError):
        with vanddll.udp("127.0.0.1", sim_udp) as scale:
            with pytest.raises(vanddll.VandError) as second:
                vanddll.udp("127.0.0.1", sim_udp)
            assert second.value.code == VANDDLL_E_SOCKET_OPEN
            scale.password("S", 5, "abc")
    with vanddll.udp("127.0.0.1", sim_udp) as scale:
        assert scale.versiobal("S", 5) == ["S 05 00 SIM 1.00 VANDSIM"]


def test_a_serial_link_reaches_the_device_named_for_its_port(sim_pty, monkeypatch):
    monkeypatch.delenv("VANDDLL_COM7", raising=False)
    with vanddll.serial(7, device=sim_pty) as scale:
        assert [p.name for p in scale.plu("S", 5, 4, 5)] == ["ORANGES", "LEMONS"]
    with pytest.raises(ConnectionError) as raised:
        vanddll.check("bloq", "S", 5)            # the context closed the port
    assert isinstance(raised.value, vanddll.VandLinkError)
    assert raised.value.code == vanddll.errors.VANDDLL_E_NO_LINK
