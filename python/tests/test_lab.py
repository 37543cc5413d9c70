"""A run of several modules of the command-line host, read on one timeline: every module's
samples as it sent them, each scan with a time on the host's clock."""

import json
import os
import subprocess

import pytest

from orvanelogger import SampleFileError, markers, read_lab, scan_times

needs_tool = pytest.mark.skipif(not os.environ.get("ORVANE_LOG"),
                                reason="needs orvane-log ($ORVANE_LOG)")


def expected_rows(scans, channels):
    return [[(c << 12) | (s & 0xFFF) for c in range(channels)] for s in range(scans)]


@needs_tool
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


A = {"text": "valve open", "host_time": 1.5, "monotonic": 0.5, "positions": {"left": 10}}
B = {"text": "valve shut", "host_time": 2.5, "monotonic": 1.5, "positions": {"left": 20}}


@pytest.mark.parametrize("meta, lines, expected", [
    # The marker file the metadata names, a line a marker.
    ({"markers_file": "markers.jsonl"}, json.dumps(A) + "\n" + json.dumps(B) + "\n", [A, B]),
    # A last line cut short when the run died is left out.
    ({"markers_file": "markers.jsonl"}, json.dumps(A) + "\n" + json.dumps(B)[:9], [A]),
    # No marker set yet: no file.
    ({"markers_file": "markers.jsonl"}, None, []),
    # A run of an older version keeps them in its metadata.
    ({"markers": [A]}, None, [A]),
])
def test_markers_from_their_file_or_the_metadata(tmp_path, meta, lines, expected):
    meta = dict(meta, format="orvane-lab/1", modules=[])
    (tmp_path / "orvane-lab-2027_01_04_12_00_00.json").write_text(json.dumps(meta))
    if lines is not None:
        (tmp_path / "markers.jsonl").write_text(lines)
    assert markers(tmp_path) == expected


def test_a_marker_file_outside_the_folder_is_refused(tmp_path):
    meta = {"format": "orvane-lab/1", "modules": [], "markers_file": "../markers.jsonl"}
    (tmp_path / "orvane-lab-2027_01_04_12_00_00.json").write_text(json.dumps(meta))
    with pytest.raises(SampleFileError, match="outside its folder"):
        markers(tmp_path)
