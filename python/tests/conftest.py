"""Test set-up: the library's drive root in a temporary folder of this process, and a
loopback address of this process's own for its simulated modules."""

import os
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# Before the library is loaded: its diagnostic log goes below this root.
_DRIVE_ROOT = tempfile.mkdtemp(prefix="orvane-py-")
os.makedirs(os.path.join(_DRIVE_ROOT, "d", "Debug"))
os.environ["ORVANE_DRIVE_ROOT"] = _DRIVE_ROOT

import orvanelogger  # noqa: E402


def loopback_address(index=0):
    """127.a.b.c from the process id and index (0..3), as the C++ tests derive theirs, so
    that no two test processes running at once share an address."""
    value = ((os.getpid() & 0x3FFFFF) << 2) | (index & 3)
    if value < 2:
        value += 0x010000
    if value == 0xFFFFFF:
        value = 0xFFFFFE
    return "127.%d.%d.%d" % ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


@pytest.fixture
def address():
    return loopback_address(0)


@pytest.fixture
def sim(address):
    with orvanelogger.SimulatedModule(address) as module:
        yield module


@pytest.fixture
def log_path():
    return os.path.join(_DRIVE_ROOT, "d", "Debug", "execption.txt")
