"""A run of several modules of the command-line host, read on one timeline: every module's
samples as it sent them, each scan with a time on the host's clock."""

import json
import os
import subprocess

import pytest

from orvanelogger import SampleFileError, read_lab, scan_times

pytestmark = pytest.mark.skipif(not os.environ.get("ORVANE_LOG"),
                                reason="needs orvane-log ($ORVANE_LOG)")


def expected_rows(scans, channels):
    return [[(c << 12) | (s & 0xFFF) for c in range(channels)] for s in range(scans)]


def test_every_module_on_the_host_clock(tmp_path):
    from conftest import loopback_address
    result = subprocess.run([os.environ["ORVANE_LOG"], "run", "--modules", "3",
                             "--embedded-address", loopback_address(1), "--channels", "2",
                             "--rate", "1000", "--seconds", "2.5", "--json",
                             "--folder", str(tmp_path)],
                            check=True, capture_output=True, timeout=120)
    summary = json.loads(result.stdout)
    lab = read_lab(tmp_path)
    assert len(lab) == 3
    starts = []
    for entry, (name, module) in zip(summary["modules"], lab.items()):
        assert name == entry["name"]
        scans = entry["scans"]
        assert module.channels == 2 and module.rate == 1000
        assert module.samples.tolist() == expected_rows(scans, 2)
        times = module.times
        assert len(times) == scans
        # Later scans never come earlier; the run's scans span about its duration.
        assert all(b >= a for a, b in zip(times, times[1:]))
        assert 1.5 < times[-1] - times[0] < 10
        starts.append(times[0])
    # All on one clock: the modules' first scans came within a second of each other.
    assert max(starts) - min(starts) < 1.0


def test_scan_times_follow_the_pairs():
    timeline = [{"samples": 0, "host_time": 100.0, "monotonic": 10.0},
                {"samples": 0, "host_time": 100.5, "monotonic": 10.5},  # waiting: the count stood
                {"samples": 2000, "host_time": 101.5, "monotonic": 11.5},
                {"samples": 4000, "host_time": 102.5, "monotonic": 12.5}]
    times = list(scan_times(timeline, channels=2, scans=2000, offset=90.0))
    assert times[0] == pytest.approx(100.5 + 2 / 2000)  # counted from when data began
    assert times[999] == pytest.approx(101.5)
    assert times[1999] == pytest.approx(102.5)


def test_a_folder_without_such_a_run_is_refused(tmp_path):
    with pytest.raises(SampleFileError, match="no run of several modules"):
        read_lab(tmp_path)
