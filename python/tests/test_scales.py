"""Scales that travel with the data in Python: a calibration file read and checked, recorded
by start_logging in the run's metadata, and the live read and the files' read giving each
channel in its unit, the same numbers as orvane-log dump --scaled of the same run."""

import csv
import io
import json
import os
import subprocess

import numpy
import pytest

from orvanelogger import (CalibrationError, LoggingError, Module, SampleFileError,
                          channel_scales, read_calibration, read_metadata, read_samples)
from orvanelogger.scales import apply_scales

needs_tool = pytest.mark.skipif(not os.environ.get("ORVANE_LOG"),
                                reason="needs orvane-log ($ORVANE_LOG)")

CALIBRATION = {"format": "orvane-calibration/1", "channels": [
    {"channel": 0, "name": "bridge", "unit": "mV", "range": [-10, 10]},
    {"channel": 1, "name": "load", "unit": "N", "factor": 0.01, "offset": -3.5},
    {"channel": 3, "unit": "degC", "factor": -0.125, "offset": 20, "codes": "unsigned"}]}


def write_calibration(folder, text):
    path = os.path.join(str(folder), "lab.json")
    with open(path, "w") as stream:
        stream.write(text if isinstance(text, str) else json.dumps(text))
    return path


def test_a_calibration_file_gives_each_channel_its_scale(tmp_path):
    scales = read_calibration(write_calibration(tmp_path, CALIBRATION))
    assert [(s["channel"], s["name"], s["unit"]) for s in scales] == [
        (0, "bridge", "mV"), (1, "load", "N"), (3, "", "degC")]
    assert scales[0]["factor"] == 20 / 65536 and scales[0]["offset"] == 0.0
    assert scales[0]["range"] == [-10.0, 10.0]
    assert all(s["source"] == "calibration file lab.json" for s in scales)
    codes = numpy.array([[-32768, 100, 7, -1], [32767, -100, 0, 8]], dtype=numpy.int16)
    values = apply_scales(codes, scales)
    assert values[:, 0].tolist() == [-10.0, 32767 * 20 / 65536]
    assert values[:, 1].tolist() == [100 * 0.01 - 3.5, -100 * 0.01 - 3.5]
    assert values[:, 2].tolist() == [7.0, 0.0]  # no scale: its codes
    assert values[:, 3].tolist() == [65535 * -0.125 + 20, 8 * -0.125 + 20]


@pytest.mark.parametrize("channels, message", [
    ([{"channel": 9, "range": 5}], "channel must be a whole number from 0 to 8"),
    ([{"channel": 0, "range": 0}], "range must be a number above 0"),
    ([{"channel": 0, "range": [1, 1]}], "LOW and HIGH apart"),
    ([{"channel": 0, "factor": 2}], "a factor needs the unit"),
    ([{"channel": 0, "unit": "V", "factor": 0}], "factor must be a number other than 0"),
    ([{"channel": 0, "unit": "V", "range": 5, "factor": 1}], "say different things"),
    ([{"channel": 0}], "a scale needs a range or a factor"),
    ([{"channel": 0, "range": 5, "codes": "binary"}], "codes must be"),
    ([{"channel": 0, "range": 5}, {"channel": 0, "range": 2}], "channel 0 has a scale already"),
    ([], "gives no channel a scale"),
])
def test_a_faulty_calibration_file_is_named_with_what_is_wrong(tmp_path, channels, message):
    path = write_calibration(tmp_path, {"format": "orvane-calibration/1", "channels": channels})
    with pytest.raises(CalibrationError, match=message) as raised:
        read_calibration(path)
    assert path in str(raised.value)


def test_not_a_calibration_file_is_refused(tmp_path):
    with pytest.raises(CalibrationError, match="is not JSON"):
        read_calibration(write_calibration(tmp_path, "{"))
    with pytest.raises(CalibrationError, match="is not a calibration file"):
        read_calibration(write_calibration(tmp_path, {"channels": []}))
    with pytest.raises(CalibrationError, match="cannot read"):
        read_calibration(os.path.join(str(tmp_path), "none.json"))


def dump_scaled(folder):
    """orvane-log dump --scaled of the run in folder: the header and the rows' values."""
    result = subprocess.run([os.environ["ORVANE_LOG"], "dump", "--scaled", str(folder)],
                            check=True, capture_output=True, text=True, timeout=120)
    rows = list(csv.reader(io.StringIO(result.stdout)))
    return rows[0], numpy.array([[float(v) for v in row[2:]] for row in rows[1:]])


@needs_tool
def test_live_read_files_and_dump_give_the_same_values(sim, tmp_path):
    channels, scans = 4, 3000
    calibration = write_calibration(tmp_path, CALIBRATION)
    data = tmp_path / "data"
    with Module(sim.address) as m:
        m.configure(channels=channels, rate=2000, target=scans * channels)
        m.start_logging(data, folder_mode=0, calibration=calibration)
        chunks = list(m.chunks(timeout=5, scaled=True))
        m.stop_logging()
    live = numpy.concatenate(chunks)
    assert live.dtype == numpy.float64 and live.shape == (scans, channels)
    assert chunks[0].first_sample == 0 and all(c.skipped == 0 for c in chunks)
    recorded = read_metadata(m.metadata_path)["channel_scales"]
    assert [s["source"] for s in recorded] == ["calibration file lab.json"] * 3
    assert [s["name"] for s in channel_scales(data)] == ["bridge", "load", "ch2", "ch3"]

    files = read_samples(data, scaled=True)
    header, dumped = dump_scaled(data)
    assert header == ["scan", "time_s", "bridge_mV", "load_N", "ch2", "ch3_degC"]
    assert files.shape == dumped.shape == live.shape
    # Sample for sample: dump prints nine significant digits.
    numpy.testing.assert_array_equal(live, files)
    numpy.testing.assert_allclose(files, dumped, rtol=1e-8, atol=1e-12)
    # And the codes behind them are the module's.
    codes = read_samples(data)
    assert live[:, 2].tolist() == codes[:, 2].astype(float).tolist()


def test_scaled_without_recorded_scales_is_refused(sim, tmp_path):
    with Module(sim.address) as m:
        m.configure(channels=2, rate=1000, target=200)
        m.start_logging(tmp_path, folder_mode=0)
        with pytest.raises(LoggingError, match="records no scales"):
            m.read(scaled=True)
        with pytest.raises(ValueError, match="give one"):
            m.read(volts=5, scaled=True)
        m.stop_logging()
    with pytest.raises(SampleFileError, match="records no scales"):
        read_samples(tmp_path, scaled=True)


def test_a_calibration_beyond_the_channels_is_refused_before_logging(sim, tmp_path):
    calibration = write_calibration(tmp_path, CALIBRATION)
    with Module(sim.address) as m:
        m.configure(channels=2, rate=1000)
        with pytest.raises(LoggingError, match="scale for channel 3, but the run has 2"):
            m.start_logging(tmp_path / "data", calibration=calibration)
        with pytest.raises(LoggingError, match="scale 0: a scale needs a range"):
            m.start_logging(tmp_path / "data", calibration=[{"channel": 0}])
    assert not (tmp_path / "data").exists() or not os.listdir(str(tmp_path / "data"))
