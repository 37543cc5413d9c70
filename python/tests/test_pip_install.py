"""pip installs the package as a lab user would: into a fresh virtual environment, with the
library built from these sources inside it, and a session then runs from outside the source
tree with nothing pointing back at it. Needs no package index: Debian's setuptools, wheel and
numpy come from the system's site packages (--system-site-packages, --no-build-isolation).
"""

import os
import subprocess
import sys
import zipfile

import pytest

from conftest import loopback_address

PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SESSION = r"""
import os, sys, tempfile
import orvanelogger as ol
print(ol.library_path())
print(ol.version())
folder = tempfile.mkdtemp()
with ol.SimulatedModule(sys.argv[1]) as sim, ol.Module(sim.address) as m:
    m.configure(channels=2, rate=1000, target=2000)
    m.start_logging(folder, folder_mode=0)
    first = m.read(timeout=10)
    try:
        m.wait_for_count(10**6, timeout=60)
    except ol.LoggingError:
        pass  # the target ends the acquisition
print(first.shape[1], ol.read_samples(folder).shape)
"""


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=900, **kwargs)
    assert result.returncode == 0, "%s\n%s\n%s" % (command, result.stdout, result.stderr)
    return result.stdout


def outside_env(tmp_path):
    """The environment of a user's shell: nothing of the build or the source tree."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("ORVANE_LIB", "ORVANE_SIM", "PYTHONPATH", "ORVANE_HEADER",
                        "ORVANE_EXPORT_LIST")}
    env["ORVANE_CMAKE_BUILD_DIR"] = str(tmp_path / "cmake")
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    return env


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    folder = tmp_path_factory.mktemp("venv")
    run([sys.executable, "-m", "venv", "--system-site-packages", str(folder / "env")])
    return folder


def test_the_wheel_carries_the_library_the_simulator_and_the_licence(venv):
    env = outside_env(venv)
    run([str(venv / "env" / "bin" / "pip"), "wheel", "--no-build-isolation", "--no-index",
         "--no-deps", "-w", str(venv / "wheels"), PACKAGE_ROOT], env=env, cwd=str(venv))
    (wheel,) = os.listdir(venv / "wheels")
    assert wheel.startswith("orvanelogger-") and wheel.endswith("-py3-none-linux_x86_64.whl")
    with zipfile.ZipFile(venv / "wheels" / wheel) as archive:
        names = set(archive.namelist())
        info = [n for n in names if n.endswith(".dist-info/METADATA")][0]
        metadata = archive.read(info).decode()
        mode = archive.getinfo("orvanelogger/bin/orvane-sim").external_attr >> 16
    for name in ("orvanelogger/libOrvaneLogger.so", "orvanelogger/bin/orvane-sim",
                 "orvanelogger/py.typed", "orvanelogger/module.py", "orvanelogger/orvane.h",
                 "orvanelogger/entry_layout.hpp"):
        assert name in names
    assert any(n.endswith(".dist-info/LICENSE") for n in names)
    assert "License: MIT" in metadata and "Requires-Dist: numpy" in metadata
    assert mode & 0o111, "orvane-sim is not executable in the wheel"


def test_pip_install_gives_a_package_that_works_from_anywhere(venv):
    env = outside_env(venv)
    python = str(venv / "env" / "bin" / "python")
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", PACKAGE_ROOT],
        env=env, cwd=str(venv))
    elsewhere = venv / "elsewhere"
    elsewhere.mkdir()
    out = run([python, "-c", SESSION, loopback_address(2)], env=env,
              cwd=str(elsewhere)).splitlines()
    library, version, shape = out
    site = run([python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"],
               env=env).strip()
    assert library == os.path.join(site, "orvanelogger", "libOrvaneLogger.so")
    assert version == os.environ.get("ORVANE_VERSION", version)
    assert shape == "2 (1000, 2)"
    # ORVANE_LIB still comes first.
    env["ORVANE_LIB"] = os.path.join(str(venv), "none.so")
    failed = subprocess.run([python, "-c", "import orvanelogger; orvanelogger.lib()"], env=env,
                            cwd=str(elsewhere), capture_output=True, text=True, timeout=60)
    assert failed.returncode != 0 and "none.so" in failed.stderr
