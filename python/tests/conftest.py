import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _sim_program():
    program = os.environ.get("VAND_SIM")
    if not program:
        pytest.skip("VAND_SIM names no simulator")
    return program


def _sim(transport, prefix, data="data", scales=(5,)):
    scale_options = [option for scale in scales for option in ("--scale", str(scale))]
    process = subprocess.Popen([_sim_program(), *transport, "--data",
                                str(ROOT / "tools" / "sim" / data), *scale_options, "--quiet"],
                               stdout=subprocess.PIPE, text=True)
    try:
        line = process.stdout.readline().strip()
        assert line.startswith(prefix), line
        yield line[len(prefix):]
    finally:
        process.terminate()
        process.wait()


@pytest.fixture
def sim_udp():
    """A vand-sim with the sample data, scale 5 on UDP; yields its port."""
    for address in _sim(["--udp", "127.0.0.1:0"], "udp: "):
        yield int(address.rsplit(":", 1)[1])


@pytest.fixture
def sim_pty():
    """The same on a pty; yields the pty's path."""
    yield from _sim(["--pty"], "pty: ")


@pytest.fixture
def sim_line_udp():
    """A vand-sim with the sample line of tools/sim/line-data, scales 1 to 3 on UDP; yields its port."""
    for address in _sim(["--udp", "127.0.0.1:0"], "udp: ", "line-data", (1, 2, 3)):
        yield int(address.rsplit(":", 1)[1])
