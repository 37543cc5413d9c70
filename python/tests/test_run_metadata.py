"""The run metadata that the package writes: valid UTF-8 whatever its texts hold, so that
strict readers (orvane-log among them) read it."""

import json
import os
import struct
import subprocess
import time

import pytest

from orvanelogger.run_metadata import end_metadata, start_metadata, write_metadata

SETTINGS = {"channels": 2, "rate": 100, "gain": 0, "trigger": 0, "target": 0,
            "scan_mode": 0, "acq_mode": 0}


def no_surrogates(value):
    if isinstance(value, dict):
        return all(no_surrogates(k) and no_surrogates(v) for k, v in value.items())
    if isinstance(value, list):
        return all(no_surrogates(v) for v in value)
    if isinstance(value, str):
        return not any(0xD800 <= ord(c) <= 0xDFFF for c in value)
    return True


def write_run(folder, address, identity):
    """A whole run of 3 scans, its metadata written by the package."""
    name = "t_2026_01_02_03_04_05.bin"
    (folder / name).write_bytes(struct.pack("<6h", 1, 2, 3, 4, 5, 6))
    metadata = start_metadata("1.0", address, identity, SETTINGS, 0, 1, time.time())
    end_metadata(metadata, [name], [12], 0, "target", time.time())
    path = folder / "orvane-run-2026_01_02_03_04_05.json"
    write_metadata(str(path), metadata)
    return path


@pytest.mark.parametrize("text, written", [
    ("a\ud800z", "a\ufffdz"),                      # a lone high surrogate
    ("\udc00", "\ufffd"),                          # a lone low surrogate
    (os.fsdecode(b"run-\xff\xfe"), "run-\ufffd\ufffd"),  # bytes that are not UTF-8
    ("\ud83d\ude00", "\U0001F600"),                # a pair of surrogates: its character
    ("\ude00\ud83d", "\ufffd\ufffd"),              # the pair reversed is two lone ones
    ("nul\0 \"quote\" \\ \t \U0001F600 \u00e9", "nul\0 \"quote\" \\ \t \U0001F600 \u00e9"),
])
def test_every_text_is_written_as_valid_unicode(tmp_path, text, written):
    path = write_run(tmp_path, text, {"id": 1, "name": text, text: [text]})
    meta = json.loads(path.read_bytes().decode("utf-8"))  # strict: no wrong byte
    assert no_surrogates(meta)
    assert meta["address"] == written
    assert meta["identity"] == {"id": 1, "name": written, written: [written]}


@pytest.mark.skipif(not os.environ.get("ORVANE_LOG"), reason="needs orvane-log ($ORVANE_LOG)")
def test_the_command_line_host_reads_a_run_with_lone_surrogates(tmp_path):
    write_run(tmp_path, "\udcff", {"id": 1, "name": "\ud800"})
    out = tmp_path / "samples.csv"
    done = subprocess.run([os.environ["ORVANE_LOG"], "dump", str(tmp_path), "-o", str(out)],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert out.read_text().count("\n") == 4  # the header and 3 scans
