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


@pytest.fixture
def sim_udp():
    """A vand-sim with the sample data, scale 5 on UDP; yields its port."""
    process = subprocess.Popen([_sim_program(), "--udp", "127.0.0.1:0", "--data",
                                str(ROOT / "tools" / "sim" / "data"), "--scale", "5", "--quiet"],
                               stdout=subprocess.PIPE, text=True)
    try:
        line = process.stdout.readline()
        assert line.startswith("udp: "), line
        yield int(line.rsplit(":", 1)[1])
    finally:
        process.terminate()
        process.wait()
