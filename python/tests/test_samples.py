"""Reading sample files: with and without the run metadata file."""

import json
import os
import subprocess
import struct

import numpy
import pytest

from orvanelogger import SampleFileError, channel_scales, read_samples, read_values


def write_samples(path, values):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(struct.pack("<%dh" % len(values), *values))


def write_run(folder, files, channels, name="orvane-run-2026_01_02_03_04_05.json", **extra):
    meta = {"format": "orvane-run/1", "channels": channels, "files": files,
            "packet_mode": False, "a_key_from_a_later_version": [1, 2]}
    meta.update(extra)
    (folder / name).write_text(json.dumps(meta))
    return folder / name


@pytest.fixture
def run(tmp_path):
    """Two files whose names sort against their written order: the metadata must win."""
    write_samples(tmp_path / "b" / "t_2026_01_02_03_04_05.bin", [1, 2, 3, 4, 5, 6])
    write_samples(tmp_path / "a" / "t_2026_01_02_03_05_05.bin", [7, 8, 9])
    write_run(tmp_path, ["a/t_2026_01_02_03_05_05.bin", "b/t_2026_01_02_03_04_05.bin"], 3)
    return tmp_path


def test_the_metadata_gives_channels_and_file_order(run):
    assert read_samples(run).tolist() == [[7, 8, 9], [1, 2, 3], [4, 5, 6]]
    assert read_samples(run / "orvane-run-2026_01_02_03_04_05.json").shape == (3, 3)


def test_without_metadata_names_give_the_order_and_channels_are_needed(tmp_path):
    write_samples(tmp_path / "m1" / "t_2026_01_02_03_05_05.bin", [5, 6])
    write_samples(tmp_path / "m0" / "t_2026_01_02_03_04_05.bin", [1, 2, 3, 4])
    with pytest.raises(SampleFileError, match="pass channels="):
        read_samples(tmp_path)
    assert read_samples(tmp_path, channels=2).tolist() == [[1, 2], [3, 4], [5, 6]]
    one = tmp_path / "m1" / "t_2026_01_02_03_05_05.bin"
    assert read_samples(str(one), channels=1).tolist() == [[5], [6]]


def test_an_incomplete_last_scan_is_left_out_with_a_warning(tmp_path):
    write_samples(tmp_path / "t_1.bin", [1, 2, 3, 4, 5])
    with pytest.warns(UserWarning, match="1 samples of an incomplete last scan"):
        assert read_samples(tmp_path, channels=2).tolist() == [[1, 2], [3, 4]]


def test_signed_by_default_unsigned_on_request(tmp_path):
    write_samples(tmp_path / "t_1.bin", [-1, 0x7FFF])
    assert read_samples(tmp_path, channels=2).tolist() == [[-1, 0x7FFF]]
    assert read_samples(tmp_path, channels=2, dtype="<u2").tolist() == [[0xFFFF, 0x7FFF]]


@pytest.mark.parametrize("setup, arguments, message", [
    (lambda d: write_run(d, ["x.bin"], 2), {}, "missing"),
    (lambda d: write_run(d, [], 2, packet_mode=True), {}, "packet mode"),
    (lambda d: (write_run(d, [], 2), write_run(d, [], 2, name="orvane-run-2.json")), {},
     "holds 2 runs"),
    (lambda d: (write_samples(d / "t.bin", [1, 2]), write_run(d, ["t.bin"], 2)),
     {"channels": 4}, "logged with 2"),
    (lambda d: (d / "t.bin").write_bytes(b"\x01\x02\x03"), {"channels": 1}, "3 bytes"),
    (lambda d: (d / "orvane-run-1.json").write_text('{"format": "other"}'), {},
     "not a run metadata file"),
    (lambda d: None, {"channels": 1}, "no sample files"),
])
def test_files_that_cannot_be_read_as_asked(tmp_path, setup, arguments, message):
    setup(tmp_path)
    with pytest.raises(SampleFileError, match=message):
        read_samples(tmp_path, **arguments)


def test_the_result_is_always_a_numpy_array_of_the_asked_type(run):
    rows = read_samples(run)
    assert isinstance(rows, numpy.ndarray) and rows.dtype == numpy.dtype("<i2")
    assert read_samples(run, dtype=">i2")[0][0] == 7 << 8


@pytest.mark.skipif(not os.environ.get("ORVANE_LOG"), reason="needs orvane-log ($ORVANE_LOG)")
def test_a_run_of_the_command_line_host_reads_without_being_told_its_channels(tmp_path):
    from conftest import loopback_address
    subprocess.run([os.environ["ORVANE_LOG"], "run", "--channels", "3", "--rate", "500",
                    "--target", "3000", "--embedded-address", loopback_address(1),
                    "--folder", str(tmp_path)], check=True, capture_output=True, timeout=120)
    rows = read_samples(tmp_path)
    assert rows.shape == (1000, 3)
    assert rows[999].tolist() == [999, (1 << 12) | 999, (2 << 12) | 999]


def test_each_file_is_shaped_on_its_own_so_a_partial_scan_shifts_nothing(tmp_path):
    # The first acquisition's last file ends inside a scan; the next file begins a scan.
    write_samples(tmp_path / "t_2026_01_02_03_04_05.bin", [1, 2, 3, 4, 5])
    write_samples(tmp_path / "t_2026_01_02_03_04_06.bin", [6, 7, 8, 9])
    with pytest.warns(UserWarning, match=r"t_2026_01_02_03_04_05\.bin ends inside a scan"):
        rows = read_samples(tmp_path, channels=2).tolist()
    assert rows == [[1, 2], [3, 4], [6, 7], [8, 9]]


def test_files_of_one_second_follow_in_numeric_order(tmp_path):
    for n in (10, 2, 1):
        write_samples(tmp_path / ("t_2026_01_02_03_04_05_%d.bin" % n), [n])
    write_samples(tmp_path / "t_2026_01_02_03_04_05.bin", [0])
    assert read_samples(tmp_path, channels=1).tolist() == [[0], [1], [2], [10]]


def test_files_the_metadata_does_not_list_are_read_with_a_warning(tmp_path):
    # A host killed after writing files that its metadata does not list yet.
    write_samples(tmp_path / "m" / "127_0_0_9_2026_01_02_03_04_05.bin", [1, 2])
    write_samples(tmp_path / "m" / "127_0_0_9_2026_01_02_03_04_05_2.bin", [3, 4])
    write_samples(tmp_path / "m" / "127_0_0_9_2026_01_02_03_04_05_10.bin", [5, 6])
    write_samples(tmp_path / "m" / "127_0_0_8_2026_01_02_03_04_05.bin", [99, 99])  # another module
    write_run(tmp_path, ["m/127_0_0_9_2026_01_02_03_04_05.bin"], 2, address="127.0.0.9")
    with pytest.warns(UserWarning, match=r"does not list 2 sample file\(s\)"):
        rows = read_samples(tmp_path).tolist()
    assert rows == [[1, 2], [3, 4], [5, 6]]
    write_run(tmp_path, [], 2, address="127.0.0.9")
    with pytest.warns(UserWarning, match="does not list 3"):
        assert read_samples(tmp_path).tolist() == [[1, 2], [3, 4], [5, 6]]


@pytest.mark.parametrize("field, value, message", [
    ("files", None, "files must be a list"),
    ("files", "a.bin", "files must be a list"),
    ("files", [1], r"files\[0\] must be a path"),
    ("files", ["/etc/passwd"], "absolute path"),
    ("files", ["../outside.bin"], "outside the run folder"),
    ("channels", float("nan"), "channels must be a positive whole number, not NaN"),
    ("channels", True, "channels must be a positive whole number, not True"),
    ("channels", 2.5, "channels must be a positive whole number"),
    ("channels", 0, "channels must be a positive whole number"),
    ("address", 7, "address must be a text"),
])
def test_each_malformed_metadata_field_is_a_clear_error(tmp_path, field, value, message):
    run = tmp_path / "run"
    run.mkdir()
    write_samples(tmp_path / "outside.bin", [1, 2])
    meta = {"format": "orvane-run/1", "channels": 2, "files": [], "packet_mode": False}
    meta[field] = value
    (run / "orvane-run-1.json").write_text(json.dumps(meta))
    with pytest.raises(SampleFileError, match="malformed: .*" + message):
        read_samples(run)


def test_values_come_in_each_channels_unit_by_the_scales_the_run_records(tmp_path):
    write_samples(tmp_path / "t_2026_01_02_03_04_05.bin", [-32768, 0, 100, 32767, -1, 7])
    scales = [{"channel": 0, "name": "bridge", "unit": "mV", "factor": 10.0 / 32768,
               "offset": 0.0, "codes": "signed", "range": [-10, 10],
               "source": "calibration file lab.json"},
              {"channel": 1, "unit": "N", "factor": 0.5, "offset": -3.0, "codes": "unsigned",
               "source": "calibration file lab.json"}]
    write_run(tmp_path, ["t_2026_01_02_03_04_05.bin"], 3, channel_scales=scales)
    described = channel_scales(tmp_path)
    assert [(s["name"], s["unit"]) for s in described] == [
        ("bridge", "mV"), ("ch1", "N"), ("ch2", "code")]
    values = read_values(tmp_path)
    assert values.dtype == numpy.float64
    assert values.tolist() == [[-10.0, -3.0, 100.0],
                               [32767 * 10.0 / 32768, 65535 * 0.5 - 3.0, 7.0]]
    # The codes stay what they are.
    assert read_samples(tmp_path).tolist() == [[-32768, 0, 100], [32767, -1, 7]]


def test_a_run_without_scales_reads_as_codes_and_a_bad_scale_is_named(tmp_path):
    write_samples(tmp_path / "t_2026_01_02_03_04_05.bin", [1, 2])
    write_run(tmp_path, ["t_2026_01_02_03_04_05.bin"], 2)
    assert read_values(tmp_path).tolist() == [[1.0, 2.0]]
    assert [s["unit"] for s in channel_scales(tmp_path)] == ["code", "code"]
    write_run(tmp_path, ["t_2026_01_02_03_04_05.bin"], 2,
              channel_scales=[{"channel": 2, "unit": "V", "factor": 1.0, "offset": 0.0}])
    with pytest.raises(SampleFileError, match=r"channel_scales\[0\] is not a scale of one of"):
        read_values(tmp_path)
    with pytest.raises(SampleFileError, match="names no run"):
        channel_scales([str(tmp_path / "t_2026_01_02_03_04_05.bin")])
