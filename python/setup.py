"""Builds the package with the OrvaneLogger library inside it.

The library and the simulated module's program (orvane-sim) are built with CMake from the
sources this folder sits in, and copied into the package: the library as
orvanelogger/libOrvaneLogger.so, the program as orvanelogger/bin/orvane-sim. The wheel is
therefore tied to the platform, though not to a Python version (the package loads the
library with ctypes). Everything else is in pyproject.toml.

ORVANE_CMAKE_BUILD_DIR chooses CMake's build folder (default: build/cmake here, kept for
the next build); CMAKE_BUILD_PARALLEL_LEVEL the number of compile jobs.
"""

import os
import re
import shutil
import subprocess
from typing import Any, Tuple

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def version() -> str:
    """The project's version, from the top CMakeLists.txt: one version for library and
    package."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(OrvaneLogger\s+VERSION\s+(\d+\.\d+\.\d+)", f.read())
    if not found:
        raise RuntimeError("no project version in %s/CMakeLists.txt" % SOURCE)
    return found.group(1)


def build_library(build: str) -> Tuple[str, str]:
    """Configures and builds the library and orvane-sim; their paths."""
    cmake = os.environ.get("CMAKE", "cmake")
    subprocess.check_call([cmake, "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                           "-DORVANE_BUILD_TESTS=OFF", "-DORVANE_BUILD_TOOLS=OFF",
                           "-DORVANE_BUILD_BENCH=OFF"])
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    subprocess.check_call([cmake, "--build", build, "--parallel", jobs, "--target",
                           "OrvaneLogger", "orvane-sim"])
    library = os.path.realpath(os.path.join(build, "src", "libOrvaneLogger.so"))
    simulator = os.path.join(build, "sim", "orvane-sim")
    for made in (library, simulator):
        if not os.path.isfile(made):
            raise RuntimeError("the build made no %s" % made)
    return library, simulator


class BuildWithLibrary(build_py):
    """build_py, then the library and the simulated module into the built package."""

    def run(self) -> None:
        super().run()
        build = os.environ.get("ORVANE_CMAKE_BUILD_DIR") or os.path.join(HERE, "build", "cmake")
        library, simulator = build_library(os.path.abspath(build))
        package = os.path.join(self.build_lib, "orvanelogger")
        # Real files, not links: a wheel holds no links.
        shutil.copyfile(library, os.path.join(package, "libOrvaneLogger.so"))
        os.makedirs(os.path.join(package, "bin"), exist_ok=True)
        target = os.path.join(package, "bin", "orvane-sim")
        shutil.copyfile(simulator, target)
        os.chmod(target, 0o755)


class BinaryDistribution(Distribution):
    """A distribution with platform code in it (the library), though no Python extension:
    the package is built and installed as platform-specific."""

    def has_ext_modules(self) -> bool:
        return True


commands: Any = {"build_py": BuildWithLibrary}
try:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        """A wheel for this platform that any Python 3 can use: py3-none-<platform>."""

        def get_tag(self) -> Tuple[str, str, str]:
            _, _, platform = super().get_tag()
            return "py3", "none", platform

    commands["bdist_wheel"] = PlatformWheel
except ImportError:  # no wheel package: pip builds none then
    pass

setup(version=version(), cmdclass=commands, distclass=BinaryDistribution)
