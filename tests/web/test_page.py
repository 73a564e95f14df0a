# SPDX-License-Identifier: MIT
"""The service's page in a real browser: each page as a user works it, and
what it did read back from the simulated scales through the API."""
import csv
import os
import pathlib
import re
import subprocess
import urllib.parse
import urllib.request

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from conftest import LINE_DATA, LINE_SCALES, SCALES, SERVED, TOTALS_LINES, row_states, wait

ROOT = pathlib.Path(__file__).resolve().parents[2]
NAMES = ["APPLES", "PEARS", "BANANAS", "ORANGES", "LEMONS", "CHERRIES", "PLUMS", "GRAPES", "MELONS", "KIWIS"]


def plu_line(record, name, price):
    return f"S 01 {record:06d} 1 0 {name:<24} {price:06d} 05 00000{200 + record:03d} 0 0 0 0"


PRICE_FILE = "".join(plu_line(r, NAMES[r - 1], 1000 + 10 * r) + "\r\n" for r in range(1, 11))


def bitmap(rows, pixels):
    """A monochrome bitmap file, 192 pixels wide, as the scales' pictures are."""
    header = (b"BM" + (62 + len(pixels)).to_bytes(4, "little") + bytes(4) + (62).to_bytes(4, "little")
              + (40).to_bytes(4, "little") + (192).to_bytes(4, "little") + rows.to_bytes(4, "little")
              + (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + bytes(24)
              + bytes([0, 0, 0, 0, 255, 255, 255, 0]))
    return header + pixels


def text_of(driver, css):
    try:
        return driver.find_element(By.CSS_SELECTOR, css).text
    except Exception:
        return ""


def shot(driver, out_dir, name):
    driver.save_screenshot(str(out_dir / f"{name}.png"))


def open_page(driver, service, route):
    if not driver.current_url.startswith(service.base):
        driver.get(service.base + "/")
    driver.execute_script("location.hash = arguments[0]", route)


def scale_states(driver):
    return row_states(driver, "#scales-table")


def record_of(service, scale, record):
    answer = service.call("GET", f"/api/v1/scales/{scale}/records/plr?first={record}&last={record}")
    return answer["records"][0]


@pytest.mark.allow_status(401)
def test_sign_in_refuses_a_wrong_token_and_takes_the_right_one(page, service, out_dir):
    page.get(service.base + "/")
    field = wait(page, lambda d: d.find_element(By.ID, "token"), "the sign-in form")
    field.send_keys("not-the-token" + Keys.ENTER)
    wait(page, lambda d: "not accepted" in text_of(d, "#signin-status"), "the refusal in words")
    assert page.execute_script("return sessionStorage.getItem('vandd.token')") is None
    shot(page, out_dir, "signin-refused")
    field = page.find_element(By.ID, "token")
    field.clear()
    field.send_keys(service.token + Keys.ENTER)
    wait(page, lambda d: d.execute_script("return location.hash") == "#/scales", "the scales page after sign-in")
    assert page.execute_script("return sessionStorage.getItem('vandd.token')") == service.token
    assert page.get_cookies() == []


def test_scales_page_shows_seven_online_and_one_offline(page, service, out_dir):
    open_page(page, service, "#/scales")
    wait(page, lambda d: sorted(scale_states(d).values()) == ["offline"] + ["online"] * SERVED,
         "seven scales online and one offline")
    name, classes, text = page.execute_script(
        "const r = document.querySelector('#scales-table tr[data-state=offline]');"
        "return [r.dataset.scale, r.className, r.textContent];")
    assert name == service.scales[-1]
    assert "offline" in classes.split()
    assert "since" in text
    assert f"{SCALES} scales: {SERVED} online, 1 offline" in text_of(page, "#scales-summary")
    shot(page, out_dir, "scales")
    # The page refreshes itself: the summary's time moves on without a reload.
    before = text_of(page, "#scales-summary")
    wait(page, lambda d: text_of(d, "#scales-summary") != before, "the list refreshed by itself", timeout=10)


def test_price_file_upload_runs_a_job_to_its_end(page, service, out_dir):
    open_page(page, service, "#/jobs")
    prices = out_dir / "prices.txt"
    prices.write_bytes(PRICE_FILE.encode())
    upload = wait(page, lambda d: d.find_element(By.ID, "upload-file"), "the upload form")
    wait(page, lambda d: d.find_elements(By.CSS_SELECTOR, "#upload-targets option"), "the targets to choose from")
    upload.send_keys(str(prices))
    wait(page, lambda d: re.match(r"#/jobs/\d+$", d.execute_script("return location.hash")), "the new job's page")
    job_id = page.execute_script("return location.hash").rsplit("/", 1)[1]

    def targets(d):
        return row_states(d, "#job-targets")
    wait(page, lambda d: sorted(targets(d).values()) == ["done"] * SERVED + ["waiting"],
         "seven targets done and the offline scale waiting")
    assert targets(page)[service.scales[-1]] == "waiting"
    wait(page, lambda d: "waiting for the scale" in d.find_element(
        By.CSS_SELECTOR, f'#job-targets tr[data-scale="{service.scales[-1]}"]').text, "the wait in words")
    shot(page, out_dir, "job")
    assert int(record_of(service, service.scales[0], 3)["price"]) == 1030
    page.find_element(By.ID, "job-cancel").click()
    wait(page, lambda d: "cancelled" in text_of(d, "#job-status"), "the cancel confirmed")
    job = service.wait_job(job_id, lambda j: all(t["state"] != "waiting" for t in j["scales"]))
    assert {t["scale"]: t["state"] for t in job["scales"]}[service.scales[-1]] == "cancelled"


def test_a_refused_line_is_shown_with_its_reason(page, service, out_dir):
    scale = service.scales[3]
    bad = plu_line(2, "PEARS", 0).replace("000000 05", "00X777 05")
    prices = out_dir / "bad-prices.txt"
    prices.write_bytes((plu_line(1, "APPLES", 1111) + "\r\n" + bad + "\r\n" + plu_line(3, "BANANAS", 3333) + "\r\n").encode())
    open_page(page, service, "#/jobs")
    wait(page, lambda d: d.find_element(By.CSS_SELECTOR, f'#upload-targets option[value="{scale}"]'), "the targets").click()
    page.find_element(By.ID, "upload-file").send_keys(str(prices))
    wait(page, lambda d: row_states(d, "#job-targets").get(scale) == "failed", "the target failed")
    outcome = wait(page, lambda d: d.find_element(By.CSS_SELECTOR, f'#job-targets tr[data-scale="{scale}"]').text,
                   "the outcome")
    assert "failed at line 2" in outcome
    assert bad in outcome
    shot(page, out_dir, "job-failed")


def test_editing_a_price_writes_it_to_the_scale(page, service, out_dir):
    scale = service.scales[1]
    open_page(page, service, "#/scales/" + scale)
    wait(page, lambda d: d.find_elements(By.CSS_SELECTOR, '#records-table tr[data-record="2"]'), "the PLUs read")
    shot(page, out_dir, "records")
    row = page.find_element(By.CSS_SELECTOR, '#records-table tr[data-record="2"]')
    assert "PEARS" in row.text
    row.find_element(By.TAG_NAME, "button").click()
    price = wait(page, lambda d: d.find_element(By.ID, "edit-price"), "the price field")
    price.clear()
    price.send_keys("4321")
    page.find_element(By.ID, "edit-send").click()
    wait(page, lambda d: "stored on " + scale in text_of(d, "#records-status"), "the write's outcome")
    assert int(record_of(service, scale, 2)["price"]) == 4321
    assert record_of(service, scale, 2)["name"] == "PEARS"
    # The search finds the record among those read, by its name.
    search = page.find_element(By.ID, "records-search")
    search.send_keys("pears")
    wait(page, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#records-table tbody tr")) == 1, "the search")
    # Another file of the catalogue, by its name: its records as the scale's lines.
    search.send_keys(Keys.CONTROL, "a")
    search.send_keys(Keys.BACKSPACE)
    Select(page.find_element(By.ID, "records-op")).select_by_value("famr")
    page.find_element(By.ID, "records-read").click()
    wait(page, lambda d: d.find_elements(By.CSS_SELECTOR, '#records-table tr[data-record="1"]')
         and "famr" in d.find_element(By.ID, "records-op").get_attribute("value")
         and "Text" in text_of(d, "#records-table thead"), "the records of another file read")


def test_verify_report_shows_a_planted_difference_and_corrects_it(page, service, out_dir):
    scale = service.scales[2]
    answer = service.call("POST", "/api/v1/jobs", {"kind": "write", "targets": [scale], "text": PRICE_FILE})
    service.wait_job(answer["id"])
    planted = plu_line(5, "LEMONS", 9999)
    subprocess.run([os.environ["VANDCTL"], "-q", "--udp", f"127.0.0.1:{service.sim_ports[scale]}",
                    "plw", "S", "1", "5", "5", planted + "\r\n"], check=True, timeout=30)
    assert int(record_of(service, scale, 5)["price"]) == 9999

    open_page(page, service, "#/verify")
    choice = wait(page, lambda d: d.find_element(By.CSS_SELECTOR, f'#verify-targets option[value="{scale}"]'),
                  "the scales to verify")
    choice.click()
    page.find_element(By.ID, "verify-start").click()
    wait(page, lambda d: d.find_elements(By.CSS_SELECTOR, f'#verify-report section[data-scale="{scale}"][data-differences]'),
         "the report of the scale")
    wait(page, lambda d: d.find_element(By.ID, "verify-report").get_attribute("data-state") == "done", "the verify done")
    section = page.find_element(By.CSS_SELECTOR, f'#verify-report section[data-scale="{scale}"]')
    assert section.get_attribute("data-differences") == "1"
    changed = section.find_element(By.CSS_SELECTOR, 'tr[data-record="5"] li[data-field="price"]')
    assert "1050" in changed.find_element(By.CLASS_NAME, "diff-new").text
    assert "9999" in changed.find_element(By.CLASS_NAME, "diff-old").text
    shot(page, out_dir, "verify")
    page.find_element(By.ID, "verify-correct").click()
    wait(page, lambda d: d.find_element(By.ID, "verify-status").get_attribute("data-correction") == "done",
         "the correction job done")
    assert int(record_of(service, scale, 5)["price"]) == 1050


def test_a_scale_logo_is_shown_as_an_image(page, service, out_dir):
    open_page(page, service, f"#/scales/{service.scales[0]}/pictures")
    wait(page, lambda d: d.find_element(By.ID, "picture-logo").get_attribute("data-loaded") == "192", "the logo drawn")
    wait(page, lambda d: d.find_element(By.ID, "picture-format").get_attribute("data-loaded") == "192", "the format picture")
    shot(page, out_dir, "pictures")
    # A picture of the wrong size is refused before anything is sent.
    small = out_dir / "small.bmp"
    small.write_bytes(bitmap(40, bytes(24 * 40)))
    page.find_element(By.ID, "picture-file").send_keys(str(small))
    wait(page, lambda d: "40 pixels high" in text_of(d, "#picture-preview"), "the size rule in words")
    assert not page.find_element(By.ID, "picture-send").is_enabled()
    # One that fits goes to the scale, and the scale gives it back.
    logo = bitmap(48, bytes((row * 24 + i) * 37 % 256 for row in range(48) for i in range(24)))
    (out_dir / "logo.bmp").write_bytes(logo)
    page.find_element(By.ID, "picture-file").send_keys(str(out_dir / "logo.bmp"))
    wait(page, lambda d: d.find_element(By.ID, "picture-send").is_enabled(), "the picture accepted")
    page.find_element(By.ID, "picture-send").click()
    wait(page, lambda d: "is on " + service.scales[0] in text_of(d, "#pictures-status"), "the picture sent")
    url = f"{service.base}/api/v1/scales/{service.scales[0]}/pictures/logo"
    request = urllib.request.Request(url, headers={"Authorization": "Bearer " + service.token})
    with urllib.request.urlopen(request, timeout=30) as answer:
        assert answer.read() == logo
    # A label definition: its length and count checked first, then sent.
    short = out_dir / "short.lbl"
    short.write_bytes(bytes([0, 20, 0, 1]) + bytes(16))
    page.find_element(By.ID, "label-file").send_keys(str(short))
    wait(page, lambda d: "29 to 1024" in text_of(d, "#label-check"), "the label's length rule in words")
    assert not page.find_element(By.ID, "label-send").is_enabled()
    label = out_dir / "label.lbl"
    label.write_bytes(bytes([0, 70, 0, 1]) + bytes(range(1, 67)))
    page.find_element(By.ID, "label-file").send_keys(str(label))
    wait(page, lambda d: d.find_element(By.ID, "label-send").is_enabled(), "the label accepted")
    page.find_element(By.ID, "label-send").click()
    wait(page, lambda d: "the label is on " + service.scales[0] in text_of(d, "#pictures-status"), "the label sent")


def line_names():
    """The names the sample line's scales hold (file 11: 15 bytes of text)."""
    names = {}
    for line in (LINE_DATA / "11.txt").read_text().splitlines():
        if line.startswith("T "):
            names[int(line.split()[1])] = bytes.fromhex(line.split()[3])[:15].split(b"\0")[0].decode()
    return names


def test_the_line_of_a_scale_is_mapped_address_by_address(page, service, out_dir):
    scale = service.scales[0]
    open_page(page, service, "#/scales/" + scale)
    # Reached from the scale's page with the keyboard.
    link = wait(page, lambda d: d.find_element(By.ID, "records-line"), "the link to the line")
    link.send_keys(Keys.ENTER)
    wait(page, lambda d: d.find_element(By.ID, "line").get_attribute("data-drawn"), "the line map drawn")
    boxes = page.execute_script(
        "return [...document.querySelectorAll('#line-map li')].map(b => [Number(b.dataset.address), b.dataset.kind, b.innerText]);")
    names = line_names()
    # Every scale of the line answers; the next address, which they count on the line, is polled and silent.
    assert [(a, k) for a, k, _ in boxes] == [(1, "M"), (2, "S"), (3, "S"), (len(LINE_SCALES) + 1, "none")]
    for address, kind, text in boxes:
        assert f"Address {address}" in text
        if kind == "none":
            assert "no answer" in text
        else:
            assert names[address] in text
    assert scale in boxes[0][2] and "Not configured" in boxes[1][2]
    assert f"{len(LINE_SCALES)} of {len(boxes)} addresses answered" in text_of(page, "#line-status")
    shot(page, out_dir, "line")
    page.set_window_size(390, 844)
    try:
        width = page.execute_script("return document.documentElement.scrollWidth")
        assert width <= 390, f"the line page is {width} px wide at a phone's width"
        shot(page, out_dir, "line-phone")
    finally:
        page.set_window_size(1280, 900)


def test_totals_collected_are_charted_per_scale_and_day(page, service, out_dir):
    scale = service.scales[0]
    answer = service.call("POST", "/api/v1/jobs", {"kind": "clear_totals", "targets": [scale]})
    assert service.wait_job(answer["id"])["state"] == "done"
    open_page(page, service, "#/totals")
    wait(page, lambda d: d.find_elements(By.CSS_SELECTOR, "#totals-chart canvas"), "the chart drawn")
    row = page.find_element(By.CSS_SELECTOR, "#totals-table tbody tr")
    cells = [c.text for c in row.find_elements(By.TAG_NAME, "td")]
    assert cells == [scale, str(sum(int(line.split()[3]) for line in TOTALS_LINES))]
    shot(page, out_dir, "totals")
    for old in out_dir.glob("totals-*.csv"):
        old.unlink()
    page.find_element(By.ID, "totals-csv").click()
    wait(page, lambda d: list(out_dir.glob("totals-*.csv")), "the CSV downloaded")
    with next(out_dir.glob("totals-*.csv")).open(newline="") as f:
        rows = list(csv.DictReader(f))
    assert rows and {row["scale"] for row in rows} == {scale}


def test_a_narrow_screen_still_shows_the_scales(page, service, out_dir):
    page.set_window_size(390, 844)
    try:
        open_page(page, service, "#/scales")
        wait(page, lambda d: len(scale_states(d)) == SCALES, "the scales at a phone's width")
        width = page.execute_script("return document.documentElement.scrollWidth")
        assert width <= 390, f"the page is {width} px wide at a phone's width"
        shot(page, out_dir, "scales-phone")
    finally:
        page.set_window_size(1280, 900)


@pytest.mark.allow_status(503)
def test_an_offline_scale_is_said_in_words(page, service, out_dir):
    open_page(page, service, "#/scales/" + service.scales[-1])
    wait(page, lambda d: "is offline" in text_of(d, "#records-status"), "the offline scale in words")
    shot(page, out_dir, "records-offline")


@pytest.mark.allow_status(401)
def test_a_token_no_longer_accepted_leads_back_to_sign_in(page, service, out_dir):
    open_page(page, service, "#/scales")
    page.execute_script("sessionStorage.setItem('vandd.token', 'an-old-token')")
    page.execute_script("location.hash = '#/jobs'")
    wait(page, lambda d: "does not accept this token" in text_of(d, "#signin-status"), "the refusal in words")
    assert page.execute_script("return sessionStorage.getItem('vandd.token')") is None
    page.find_element(By.ID, "token").send_keys(service.token + Keys.ENTER)
    wait(page, lambda d: d.execute_script("return location.hash") == "#/scales", "signed in again")


def documented_routes():
    text = pathlib.Path(os.environ.get("API_DOC", ROOT / "docs" / "vandd-api.md")).read_text()
    routes = set()
    for method, path in re.findall(r"\b(GET|POST|PUT|DELETE)\s+(/[^\s`?\"')]*)", text):
        pattern = re.sub(r"\\\{[^}]*\\\}", "[^/]+", re.escape(path.rstrip(".,:")))
        routes.add((method, pattern))
    return routes


def test_the_page_calls_only_documented_routes(browser, service):
    from conftest import drain_logs
    drain_logs(browser)
    calls = {(m, urllib.parse.urlsplit(u).path) for m, u in browser.requests
             if u.startswith(service.base) and urllib.parse.urlsplit(u).path.startswith("/api/")}
    assert len({p.split("/")[3] for _, p in calls}) >= 3, f"too few calls seen: {calls}"
    routes = documented_routes()
    undocumented = sorted(f"{m} {p}" for m, p in calls
                          if not any(m == rm and re.fullmatch(rp, p) for rm, rp in routes))
    assert not undocumented, "calls missing from docs/vandd-api.md: " + ", ".join(undocumented)


# Last: it stops the service.
@pytest.mark.allow_status("ERR_CONNECTION_REFUSED")
def test_a_service_that_stopped_is_said_in_words(page, service, out_dir):
    open_page(page, service, "#/scales")
    wait(page, lambda d: len(scale_states(d)) == SCALES, "the scales")
    service.daemon.terminate()
    service.daemon.wait(timeout=30)
    wait(page, lambda d: "does not answer" in text_of(d, "#banner"), "the service down in words")
    assert len(scale_states(page)) == SCALES, "the last list stays on the page"
    shot(page, out_dir, "service-down")
