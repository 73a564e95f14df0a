# SPDX-License-Identifier: MIT
"""vandd over eight simulated scales (seven served by vand-sim, one whose
address nobody answers), and a headless Chromium on its page.

Environment: VANDD and VAND_SIM (the built programs), VANDCTL, WEB_OUT (the
folder for the screenshots), API_DOC (docs/vandd-api.md)."""
import json
import os
import pathlib
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service as ChromeService
from selenium.webdriver.support.ui import WebDriverWait

SCALES = 8
SERVED = 7
WAIT_S = 30


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    """The running vandd: its address, token and the simulated scales."""

    def __init__(self, base, token, scales, sim_ports):
        self.base = base
        self.token = token
        self.scales = scales          # names, in configuration order
        self.sim_ports = sim_ports    # name -> UDP port, for the served ones

    def call(self, method, path, body=None, accept="application/json"):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method)
        request.add_header("Authorization", "Bearer " + self.token)
        request.add_header("Accept", accept)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(request, timeout=WAIT_S) as response:
            text = response.read().decode()
            return json.loads(text) if "json" in response.headers.get("Content-Type", "") else text

    def wait_job(self, job_id, settled=lambda job: job["state"] in ("done", "failed", "cancelled", "expired")):
        deadline = time.monotonic() + WAIT_S
        while True:
            job = self.call("GET", f"/api/v1/jobs/{job_id}")
            if settled(job):
                return job
            if time.monotonic() > deadline:
                raise AssertionError(f"job {job_id} did not settle: {job}")
            time.sleep(0.2)


def start_sim(sim, count, log):
    process = subprocess.Popen([sim, "--udp", "127.0.0.1:0", "--count", str(count), "--scale", "1", "--quiet"],
                               stdout=subprocess.PIPE, stderr=log, text=True)
    ports = []
    for _ in range(count):
        line = process.stdout.readline()
        assert line.startswith("udp: "), f"vand-sim said {line!r}"
        ports.append(int(line.rsplit(":", 1)[1]))
    return process, ports


@pytest.fixture(scope="session")
def out_dir():
    path = pathlib.Path(os.environ.get("WEB_OUT", tempfile.mkdtemp(prefix="vandd-web-")))
    path.mkdir(parents=True, exist_ok=True)
    return path


@pytest.fixture(scope="session")
def service(out_dir):
    work = pathlib.Path(tempfile.mkdtemp(prefix="vandd-web-"))
    sim_log = open(out_dir / "vand-sim.log", "w")
    sim, ports = start_sim(os.environ["VAND_SIM"], SERVED, sim_log)
    silent = free_port(socket.SOCK_DGRAM)
    names = [f"shop-{k}" for k in range(1, SCALES + 1)]
    all_ports = ports + [silent]
    (work / "password").write_text("0000\n")
    http_port = free_port()
    config = [
        "[service]",
        f'listen = "127.0.0.1:{http_port}"',
        f'data_dir = "{work / "data"}"',
        f'token_file = "{work / "token"}"',
        f'password_file = "{work / "password"}"',
        "[jobs]",
        "retry_min = 1",
        "retry_max = 2",
        "timeout_ms = 300",
        "retries = 0",
        "[status]",
        "probe_interval = 1",
    ]
    for name, port in zip(names, all_ports):
        config += ["[[scale]]", f'name = "{name}"', f'link = "udp://127.0.0.1:{port}"', "number = 1",
                   'mode = "S"', 'groups = ["shop"]']
    (work / "vandd.toml").write_text("\n".join(config) + "\n")
    (work / "data").mkdir()
    log = open(out_dir / "vandd.log", "w")
    daemon = subprocess.Popen([os.environ["VANDD"], "--config", str(work / "vandd.toml")],
                              stdout=log, stderr=subprocess.STDOUT)
    base = f"http://127.0.0.1:{http_port}"
    deadline = time.monotonic() + WAIT_S
    while True:
        assert daemon.poll() is None, f"vandd ended with {daemon.returncode}: see {out_dir / 'vandd.log'}"
        try:
            with urllib.request.urlopen(base + "/healthz", timeout=2):
                break
        except (urllib.error.URLError, ConnectionError):
            assert time.monotonic() < deadline, "vandd does not answer /healthz"
            time.sleep(0.1)
    token = (work / "token").read_text().strip()
    yield Service(base, token, names, dict(zip(names, ports)))
    daemon.terminate()
    daemon.wait(timeout=WAIT_S)
    sim.terminate()
    sim.wait(timeout=WAIT_S)
    log.close()
    sim_log.close()
    shutil.rmtree(work, ignore_errors=True)


@pytest.fixture(scope="session")
def browser(out_dir):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     "--window-size=1280,900", "--no-first-run", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--metrics-recording-only", "--disable-default-apps"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    service = ChromeService(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver",
                            log_path=str(out_dir / "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(WAIT_S)
    driver.set_script_timeout(WAIT_S)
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
    with @pytest.mark.allow_status(401)."""
    drain_logs(browser)
    yield browser
    marker = request.node.get_closest_marker("allow_status")
    allowed = tuple(f"status of {code}" for code in (marker.args if marker else ()))
    errors = [e for e in drain_logs(browser) if e["level"] == "SEVERE"
              and not (e.get("source") == "network" and allowed and any(a in e["message"] for a in allowed))]
    assert not errors, "console errors: " + "; ".join(e["message"] for e in errors)


def wait(driver, condition, what, timeout=WAIT_S):
    return WebDriverWait(driver, timeout, poll_frequency=0.1).until(lambda d: condition(d), message=what)


def pytest_configure(config):
    config.addinivalue_line("markers", "allow_status(*codes): HTTP statuses the service may answer in this test")
