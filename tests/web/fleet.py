# SPDX-License-Identifier: MIT
"""vandd over simulated scales, for the browser tests and the page's
benchmark: vand-sim serves the scales on UDP, and one more scale may stand
at an address that nobody answers."""
import contextlib
import json
import pathlib
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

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


def start_sim(sim, count, log, data=None, scales=(1,)):
    command = [sim, "--udp", "127.0.0.1:0", "--count", str(count), "--quiet"]
    for scale in scales:
        command += ["--scale", str(scale)]
    if data:
        command += ["--data", str(data)]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=log, text=True)
    ports = []
    for _ in range(count):
        line = process.stdout.readline()
        if not line.startswith("udp: "):
            process.kill()
            raise RuntimeError(f"vand-sim said {line!r}")
        ports.append(int(line.rsplit(":", 1)[1]))
    return process, ports


@contextlib.contextmanager
def running_service(vandd, sim, out_dir, served, silent=0, data=None, sim_scales=(1,)):
    """vandd with served + silent scales named shop-1, shop-2, ...; the
    silent ones last. Each served one is scale 1 of a line that vand-sim
    serves with the scales sim_scales."""
    work = pathlib.Path(tempfile.mkdtemp(prefix="vandd-web-"))
    processes = []
    logs = [open(out_dir / "vand-sim.log", "w"), open(out_dir / "vandd.log", "w")]
    try:
        sim_process, ports = start_sim(sim, served, logs[0], data, sim_scales)
        processes.append(sim_process)
        all_ports = ports + [free_port(socket.SOCK_DGRAM) for _ in range(silent)]
        names = [f"shop-{k}" for k in range(1, len(all_ports) + 1)]
        (work / "password").write_text("000000\n")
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
        daemon = subprocess.Popen([vandd, "--config", str(work / "vandd.toml")],
                                  stdout=logs[1], stderr=subprocess.STDOUT)
        processes.append(daemon)
        base = f"http://127.0.0.1:{http_port}"
        deadline = time.monotonic() + WAIT_S
        while True:
            if daemon.poll() is not None:
                raise RuntimeError(f"vandd ended with {daemon.returncode}: see {out_dir / 'vandd.log'}")
            try:
                with urllib.request.urlopen(base + "/healthz", timeout=2):
                    break
            except (urllib.error.URLError, ConnectionError):
                if time.monotonic() > deadline:
                    raise RuntimeError("vandd does not answer /healthz")
                time.sleep(0.1)
        token = (work / "token").read_text().strip()
        running = Service(base, token, names, dict(zip(names, ports)))
        running.daemon = daemon
        yield running
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=WAIT_S)
            except subprocess.TimeoutExpired:
                process.kill()
        for log in logs:
            log.close()
        shutil.rmtree(work, ignore_errors=True)


def chromium(out_dir, width=1280, height=900):
    """A headless Chromium that keeps the console and the network log."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service as ChromeService
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     f"--window-size={width},{height}", "--no-first-run", "--disable-extensions",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-default-apps", "--password-store=basic"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    # What the page offers for download lands beside the screenshots.
    options.add_experimental_option("prefs", {"download.default_directory": str(out_dir),
                                              "download.prompt_for_download": False})
    service = ChromeService(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver",
                            log_path=str(out_dir / "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(WAIT_S)
    driver.set_script_timeout(WAIT_S)
    return driver
