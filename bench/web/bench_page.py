#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How fast the service's page draws, in headless Chromium: with 64
simulated scales, each holding 10 000 PLUs, the time from navigation to the
scales page fully drawn and to the first page of PLUs; and the size of the
page's files. A benchmark, not a test: it prints figures.

usage: bench_page.py VANDD VAND_SIM [ROUNDS]"""
import pathlib
import statistics
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "web"))
from fleet import chromium, running_service  # noqa: E402

SCALES = 64
PLUS = 10000

# Milliseconds from the navigation's start until the element is there, as
# the page's own clock tells it.
UNTIL_DRAWN = """
const [selector, done] = arguments;
(function check() {
  if (document.querySelector(selector)) done(performance.now());
  else requestAnimationFrame(check);
})();
"""


def seed(folder):
    lines = [f"S 01 {r:06d} 1 0 {'PLU ' + str(r):<24} {r % 999999:06d} 05 00000{r % 1000:03d} 0 0 0 0"
             for r in range(PLUS)]
    (folder / "1.txt").write_text("\r\n".join(lines) + "\r\n")


def main():
    vandd, sim = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    out = pathlib.Path(tempfile.mkdtemp(prefix="vandd-bench-web-"))
    data = out / "data"
    data.mkdir()
    seed(data)
    with running_service(vandd, sim, out, SCALES, data=data) as service:
        driver = chromium(out)
        try:
            driver.get(service.base + "/")
            driver.execute_script("sessionStorage.setItem('vandd.token', arguments[0])", service.token)
            scales, plus = [], []
            # A query of its own makes each load a new document, not a move
            # within the last one.
            for n in range(rounds):
                driver.get(service.base + f"/?s{n}#/scales")
                scales.append(driver.execute_async_script(UNTIL_DRAWN, f'#scales[data-drawn="{SCALES}"]'))
                driver.get(service.base + f"/?p{n}#/scales/shop-1")
                plus.append(driver.execute_async_script(UNTIL_DRAWN, '#records[data-drawn="20"]'))
            sizes = driver.execute_script(
                "return performance.getEntriesByType('resource').filter(e => e.name.includes('/assets/'))"
                ".map(e => [e.name, e.decodedBodySize])")
        finally:
            driver.quit()
    web = ROOT / "tools" / "vandd" / "web"
    own = sum(p.stat().st_size for p in web.iterdir() if p.suffix in (".html", ".js", ".css"))
    print(f"scales page, {SCALES} scales, drawn after (ms): median {statistics.median(scales):.0f}, "
          f"max {max(scales):.0f} over {rounds} loads")
    print(f"first page of 20 PLUs of a {PLUS}-PLU scale, drawn after (ms): median {statistics.median(plus):.0f}, "
          f"max {max(plus):.0f}")
    print(f"page files: {own} bytes of its own (html, js, css); the records page loads "
          f"{sum(s for _, s in sizes)} bytes of assets; chart.min.js "
          f"{(pathlib.Path('/usr/share/javascript/chart.js/chart.min.js').stat().st_size)} bytes, loaded by the totals page only")


if __name__ == "__main__":
    main()
