"""Reading the tool's live sample stream: frames become Chunks with their positions, gaps
and times; heartbeats and the end frame; a stream that breaks off or is not one; and a run's
stream followed to its end."""

import io
import os
import re
import signal
import struct
import subprocess

import numpy
import pytest

from orvanelogger import StreamError, read_frames, tap
from orvanelogger.tap_stream import FLAG_END, FLAG_GAP, HEADER, MAGIC


def frame(sequence, first, samples, channels=2, flags=0, skipped=0, host_ns=0, rate=1000,
          acquisition=7, magic=MAGIC, version=1, header_bytes=HEADER.size, extra=b""):
    codes = numpy.asarray(samples, dtype="<i2")
    head = HEADER.pack(magic, version, header_bytes, sequence, flags, first, skipped, host_ns,
                       codes.size, channels, rate, acquisition)
    return head + extra + codes.tobytes()


def test_frames_read_as_chunks_with_their_place_in_the_stream():
    stream = io.BytesIO(
        frame(0, 0, [1, 2, 3, 4], host_ns=1_500_000_000_000_000_000) +
        frame(1, 0, []) +  # a heartbeat
        frame(2, 10, [5, 6], flags=FLAG_GAP, skipped=6, host_ns=1_600_000_000_000_000_000) +
        # A later minor version's longer header is skipped to its size.
        frame(3, 12, [-7, 8], header_bytes=HEADER.size + 4, extra=b"\0\0\0\0") +
        frame(4, 14, [], flags=FLAG_END) +
        frame(5, 14, [9, 9]))  # after the end: not read
    chunks = list(read_frames(stream))
    assert [c.sequence for c in chunks] == [0, 2, 3]
    assert [c.first_sample for c in chunks] == [0, 10, 12]
    assert [c.first_scan for c in chunks] == [0, 5, 6]
    assert [c.skipped for c in chunks] == [0, 6, 0] and [c.gap for c in chunks] == [0, 1, 0]
    assert chunks[0].host_time == 1.5e9 and chunks[2].host_time is None
    assert (numpy.asarray(chunks[0]) == [[1, 2], [3, 4]]).all()
    assert (numpy.asarray(chunks[2]) == [[-7, 8]]).all()
    assert all(c.acquisition == 7 and c.dtype == numpy.int16 for c in chunks)
    beats = list(read_frames(io.BytesIO(frame(0, 0, []) + frame(1, 0, [1, 2])), heartbeats=True))
    assert [c.shape for c in beats] == [(0, 2), (1, 2)]


def test_volts_as_for_the_ring():
    chunk = next(read_frames(io.BytesIO(frame(0, 0, [-32768, 0])), volts=10.0))
    assert numpy.allclose(numpy.asarray(chunk), [[-10.0, 0.0]])


@pytest.mark.parametrize("data, message", [
    (frame(0, 0, [1, 2])[:30], "inside a frame"),
    (frame(0, 0, [1, 2, 3, 4])[:-3], "inside a frame"),
    (frame(0, 0, [1, 2], magic=b"HTTP"), "magic"),
    (frame(0, 0, [1, 2], version=2), "version 2"),
    (frame(0, 0, [1, 2, 3], channels=2), "3 samples of 2 channels"),
    (frame(0, 0, [1, 2], header_bytes=20), "header of 20 bytes"),
])
def test_a_stream_that_breaks_off_or_is_not_one_is_an_error(data, message):
    with pytest.raises(StreamError, match=message):
        list(read_frames(io.BytesIO(data)))


TOOL = os.environ.get("ORVANE_LOG")


@pytest.mark.skipif(not TOOL, reason="needs orvane-log ($ORVANE_LOG)")
def test_tap_follows_a_runs_live_stream_to_its_end(address, tmp_path):
    channels, rate, seconds = 3, 2000, 2
    run = subprocess.Popen(
        [TOOL, "run", "--embedded-address", address, "--folder", str(tmp_path), "--serve",
         address + ":0", "--channels", str(channels), "--rate", str(rate), "--seconds",
         str(seconds), "--serve-linger", "30", "-q"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        url = None
        for line in run.stderr:
            match = re.search(r"Live view: (http://\S+/)", line)
            if match:
                url = match.group(1)
                break
        assert url, "the run printed no live view"
        chunks = list(tap(url + "api/tap?from=oldest", timeout=30))
        # Ctrl-C ends the view once it lingers (one before would end the run instead).
        for line in run.stderr:
            if "serving for" in line:
                break
    finally:
        run.send_signal(signal.SIGINT)
        run.communicate(timeout=60)
    position = 0
    for c in chunks:
        assert c.first_sample == position and not c.gap and c.shape[1] == channels
        scans = numpy.arange(c.first_scan, c.first_scan + c.shape[0])[:, None]
        expected = ((numpy.arange(channels)[None, :] & 0xF) << 12) | (scans & 0x0FFF)
        assert (numpy.asarray(c) == expected.astype(numpy.uint16).view("<i2")).all()
        position += c.size
    assert position == channels * rate * seconds
    assert [c.sequence for c in chunks] == sorted(c.sequence for c in chunks)
