# SPDX-License-Identifier: MIT
"""vandd over eight simulated scales (seven served by vand-sim, one whose
address nobody answers), and a headless Chromium on its page.

Environment: VANDD, VAND_SIM and VANDCTL (the built programs), WEB_OUT (the
folder for the screenshots and logs), API_DOC (docs/vandd-api.md)."""
import json
import os
import pathlib
import tempfile

import pytest
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.support.ui import WebDriverWait

from fleet import WAIT_S, chromium, running_service

SCALES = 8
SERVED = 7


@pytest.fixture(scope="session")
def out_dir():
    path = pathlib.Path(os.environ.get("WEB_OUT") or tempfile.mkdtemp(prefix="vandd-web-"))
    path.mkdir(parents=True, exist_ok=True)
    return path


# The totals the simulated scales hold: the sample records, as scale 1's.
TOTALS_LINES = [line.replace("S 05 ", "S 01 ", 1) for line in
                (pathlib.Path(__file__).resolve().parents[2] / "tools/sim/data/30.txt").read_text().splitlines()]


# Each served scale is scale 1 of a line of three, the sample line's.
LINE_DATA = pathlib.Path(__file__).resolve().parents[2] / "tools/sim/line-data"
LINE_SCALES = (1, 2, 3)


@pytest.fixture(scope="session")
def service(out_dir):
    data = out_dir / "sim-data"
    data.mkdir(exist_ok=True)
    (data / "30.txt").write_text("\n".join(TOTALS_LINES) + "\n")
    for seed in LINE_DATA.glob("*.txt"):
        (data / seed.name).write_text(seed.read_text())
    with running_service(os.environ["VANDD"], os.environ["VAND_SIM"], out_dir, SERVED, SCALES - SERVED,
                         data=data, sim_scales=LINE_SCALES) as running:
        yield running


@pytest.fixture(scope="session")
def browser(out_dir):
    driver = chromium(out_dir)
    driver.requests = []   # (method, url) of every request the page made
    yield driver
    driver.quit()


def drain_logs(driver):
    """The console entries since the last call; the page's requests go to driver.requests."""
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            request = message["params"]["request"]
            driver.requests.append((request["method"], request["url"]))
    return driver.get_log("browser")


@pytest.fixture
def page(browser, service, request):
    """The browser for one test; a console error fails the test. A test that
    expects the service to refuse a request names the statuses it allows
    with @pytest.mark.allow_status(401), or the network error it allows by
    its name."""
    drain_logs(browser)
    yield browser
    marker = request.node.get_closest_marker("allow_status")
    allowed = tuple(f"status of {code}" if isinstance(code, int) else code for code in (marker.args if marker else ()))
    errors = [e for e in drain_logs(browser) if e["level"] == "SEVERE"
              and not (e.get("source") == "network" and any(a in e["message"] for a in allowed))]
    assert not errors, "console errors: " + "; ".join(e["message"] for e in errors)


def wait(driver, condition, what, timeout=WAIT_S):
    # The page redraws its tables as it polls: an element read as it is
    # replaced is read again at the next try.
    return WebDriverWait(driver, timeout, poll_frequency=0.1,
                         ignored_exceptions=(StaleElementReferenceException,)).until(condition, message=what)


def row_states(driver, table):
    """data-scale -> data-state of the rows of a table, read in one go."""
    return driver.execute_script(
        "const m = {}; for (const r of document.querySelectorAll(arguments[0] + ' tbody tr'))"
        " m[r.dataset.scale] = r.dataset.state; return m;", table)


def pytest_configure(config):
    config.addinivalue_line("markers", "allow_status(*codes): HTTP statuses the service may answer in this test")
