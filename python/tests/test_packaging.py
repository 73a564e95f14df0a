"""The package as pip builds and installs it from pyproject.toml."""

import os
import pathlib
import shutil
import subprocess
import sys

PACKAGE = pathlib.Path(__file__).resolve().parents[1]


def test_the_installed_wheel_holds_the_whole_package(tmp_path):
    source = tmp_path / "source"       # pip builds in the tree: a copy keeps the checkout clean
    shutil.copytree(PACKAGE, source, ignore=shutil.ignore_patterns("tests", "__pycache__", "build", "*.egg-info"))
    pip = [sys.executable, "-m", "pip", "--disable-pip-version-check", "--no-input"]
    subprocess.run(pip + ["wheel", "--no-deps", "--no-build-isolation", "-w", str(tmp_path / "dist"),
                          str(source)], check=True, capture_output=True)
    wheels = list((tmp_path / "dist").glob("vanddll-*.whl"))
    assert len(wheels) == 1
    site = tmp_path / "site"
    subprocess.run(pip + ["install", "--no-deps", "--no-index", "--target", str(site), str(wheels[0])],
                   check=True, capture_output=True)
    environment = dict(os.environ, PYTHONPATH=str(site))
    result = subprocess.run([sys.executable, "-c",
                             "import vanddll, pathlib; print(vanddll.__file__); "
                             "assert (pathlib.Path(vanddll.__file__).parent / 'py.typed').is_file(); "
                             "print(len(vanddll.EXPORTS), vanddll.library().plr.argtypes is not None)"],
                            env=environment, cwd=tmp_path, check=True, capture_output=True, text=True)
    where, summary = result.stdout.splitlines()
    assert pathlib.Path(where).is_relative_to(site)
    assert summary == "76 True"
