"""The exception a failed call raises, by its cause."""

import pickle

import pytest

import vanddll
from vanddll import VandError, VandLinkError, VandRefused, VandTimeout
from vanddll.errors import (VANDDLL_E_CHECKSUM, VANDDLL_E_CONNECT, VANDDLL_E_LINK_LOST, VANDDLL_E_NACK,
                            VANDDLL_E_NO_LINK, VANDDLL_E_RANGE, VANDDLL_E_REFUSED, VANDDLL_E_TIMEOUT)
from vanddll.vand_codes import VAND_E_ARGUMENT, VAND_E_DEVICE, VAND_E_HOST, code_name


@pytest.mark.parametrize("code, cls, builtin", [
    (VANDDLL_E_TIMEOUT, VandTimeout, TimeoutError),
    (VANDDLL_E_NO_LINK, VandLinkError, ConnectionError),
    (VANDDLL_E_CONNECT, VandLinkError, ConnectionError),
    (VANDDLL_E_LINK_LOST, VandLinkError, ConnectionError),
    (VAND_E_HOST, VandLinkError, ConnectionError),
    (VAND_E_DEVICE, VandLinkError, ConnectionError),
    (VANDDLL_E_NACK, VandRefused, VandError),
    (VANDDLL_E_REFUSED, VandRefused, VandError),
    (VANDDLL_E_CHECKSUM, VandError, Exception),
    (VANDDLL_E_RANGE, VandError, Exception),
    (VAND_E_ARGUMENT, VandError, Exception),
    (10054, VandError, Exception),                  # a socket error code of the system
])
def test_each_code_raises_the_class_of_its_cause(code, cls, builtin):
    error = vanddll.error_for(code, export="plr")
    assert type(error) is cls
    assert isinstance(error, builtin) and isinstance(error, VandError)
    assert (error.code, error.name, error.text, error.export) == (
        code, vanddll.result_name(code), vanddll.result_text(code), "plr")
    assert str(error).startswith(f"plr: {code}")
    again = pickle.loads(pickle.dumps(error))
    assert (type(again), again.code, again.text, str(again)) == (cls, code, error.text, str(error))


def test_a_libvand_error_keeps_the_name_and_text_it_is_given():
    error = vanddll.error_for(VAND_E_HOST, "the host name cannot be resolved", "vand_open_udp",
                              name=code_name(VAND_E_HOST))
    assert (error.name, error.text) == ("VAND_E_HOST", "the host name cannot be resolved")
    assert str(error) == "vand_open_udp: 12003 VAND_E_HOST: the host name cannot be resolved"
