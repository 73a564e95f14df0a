"""The package as pip builds and installs it from pyproject.toml."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

PACKAGE = pathlib.Path(__file__).resolve().parents[1]
PIP = [sys.executable, "-m", "pip", "--disable-pip-version-check", "--no-input"]


def _source(tmp_path):
    source = tmp_path / "source"       # pip builds in the tree: a copy keeps the checkout clean
    shutil.copytree(PACKAGE, source, ignore=shutil.ignore_patterns("tests", "__pycache__", "build", "*.egg-info"))
    return source


def test_the_installed_wheel_holds_the_whole_package(tmp_path):
    source = _source(tmp_path)
    pip = PIP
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


def _build_tree():
    library = os.environ.get("VAND_LIBRARY")
    tree = pathlib.Path(library).parent if library else None
    if tree is None or not (tree / "CMakeCache.txt").is_file():
        pytest.skip("VAND_LIBRARY names no library of a build tree")
    return tree


# As the README shows it: offline, with the build tools of Debian's
# python3-setuptools and python3-wheel, beside the libraries that cmake
# --install put under the same prefix.
@pytest.mark.parametrize("how", ["--user", "--prefix"])
def test_pip_installed_beside_the_libraries_finds_them_without_variables(tmp_path, how):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(_build_tree()), "--prefix", str(prefix)], check=True,
                   capture_output=True)
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("VAND_LIBRARY", "VANDDLL_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    environment.update(PYTHONUSERBASE=str(prefix), PIP_BREAK_SYSTEM_PACKAGES="1", PIP_NO_INDEX="1")
    where = ["--user"] if how == "--user" else ["--prefix", str(prefix)]
    subprocess.run(PIP + ["install", "--no-deps", "--no-build-isolation", *where, str(_source(tmp_path))],
                   env=environment, check=True, capture_output=True)
    if how == "--prefix":
        installed = list(prefix.glob("**/vanddll/__init__.py"))
        assert len(installed) == 1
        environment["PYTHONPATH"] = str(installed[0].parents[1])
    result = subprocess.run([sys.executable, "-c",
                             "import vanddll; print(vanddll.__file__); print(vanddll.library()._name); "
                             "print(vanddll._libvand.library()._name); print(vanddll.Scale.udp('127.0.0.1', 9)"
                             ".last_os_error)"],
                            env=environment, cwd=tmp_path, check=True, capture_output=True, text=True)
    package, classic, vand, os_error = result.stdout.splitlines()
    assert pathlib.Path(package).is_relative_to(prefix)
    for library in (classic, vand):
        assert pathlib.Path(library).parent.parent == prefix, library
    assert os_error == "0"
