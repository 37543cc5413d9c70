"""Live samples from the library's ring: chunks in order with their stream positions and
arrival times, exact samples, gaps that say what was lost, blocking reads, volts, the
iterator, and the timeline in the run's metadata."""

import time

import numpy
import pytest

from orvanelogger import Chunk, Module, read_metadata, read_samples


def sample_value(scan, channel):
    """What the simulated module sends for a channel of a scan."""
    return ((channel & 0xF) << 12) | (scan & 0x0FFF)


def expected_scans(first, count, channels):
    scans = numpy.arange(first, first + count, dtype=numpy.int64)[:, None]
    chans = numpy.arange(channels, dtype=numpy.int64)[None, :]
    return (((chans & 0xF) << 12) | (scans & 0x0FFF)).astype(numpy.uint16).view("<i2")


def test_chunks_follow_the_stream_in_order_with_positions_and_times(sim, tmp_path):
    channels, rate, scans = 4, 2000, 6000
    with Module(sim.address) as m:
        m.configure(channels=channels, rate=rate, target=scans * channels)
        started = time.time()
        m.start_logging(tmp_path, folder_mode=0)
        chunks = list(m.chunks(timeout=5))
        ended = time.time()
        m.stop_logging()
    assert chunks and all(isinstance(c, Chunk) for c in chunks)
    position = 0
    for c in chunks:
        assert c.dtype == numpy.int16 and c.shape[1] == channels
        assert c.skipped == 0 and c.first_sample == position and c.first_scan == position // 4
        assert (numpy.asarray(c) == expected_scans(c.first_scan, c.shape[0], channels)).all()
        assert started - 1 <= c.host_time <= ended + 1
        position += c.size
    assert position == scans * channels
    times = [c.host_time for c in chunks]
    assert times == sorted(times)
    assert read_samples(tmp_path).shape == (scans, channels)


def test_a_blocking_read_waits_for_its_scans_and_gives_no_more(sim, tmp_path):
    with Module(sim.address) as m:
        m.configure(channels=2, rate=1000)
        m.start_logging(tmp_path, folder_mode=0, start_scan=False)
        # No scan yet: the read gives up after its timeout with no scans.
        empty = m.read(100, timeout=0.3)
        assert empty.shape == (0, 2) and empty.host_time is None
        m._lib.StartQuelmScan(m.cmd)
        first = m.read(700, timeout=30)
        second = m.read(700, timeout=30)
        m.stop_logging()
    assert first.shape == second.shape == (700, 2)
    assert first.first_scan == 0 and second.first_scan == 700
    assert (numpy.asarray(second) == expected_scans(700, 700, 2)).all()


def test_a_reader_that_falls_behind_is_told_what_it_lost(sim, tmp_path):
    channels, scans = 4, 10000
    with Module(sim.address) as m:
        m.configure(channels=channels, rate=5000, target=scans * channels)
        # A ring of 4002 samples: its oldest sample is not at a scan's start.
        m.start_logging(tmp_path, folder_mode=0, ring_samples=4002)
        m.wait_for_count(scans * channels, timeout=60)
        late = m.read(timeout=5)
        assert m.read(timeout=0).shape == (0, channels)
        m.stop_logging()
    # 36000 samples fell out of the ring, and the half scan after them was left out too.
    assert late.first_sample == 36000 and late.first_scan == 9000
    assert late.skipped == 35998 + 2
    assert (numpy.asarray(late) == expected_scans(9000, 1000, channels)).all()
    # The files have all of it, whatever the reader lost.
    assert read_samples(tmp_path).shape == (scans, channels)


@pytest.mark.parametrize("volts, low, high", [(10.0, -10.0, 10.0), ((0.0, 5.0), 0.0, 5.0)])
def test_volts_map_the_codes_onto_the_range(sim, tmp_path, volts, low, high):
    with Module(sim.address) as m:
        m.configure(channels=3, rate=1000, target=900)
        m.start_logging(tmp_path, folder_mode=0)
        chunk = m.read(300, timeout=30, volts=volts)
        m.stop_logging()
    codes = expected_scans(0, 300, 3).astype(numpy.float64)
    step = (high - low) / 65536.0
    assert chunk.dtype == numpy.float64 and chunk.first_scan == 0
    assert numpy.allclose(numpy.asarray(chunk), low + (codes + 32768.0) * step)
    with Module(sim.address) as m:
        m.configure(channels=1, rate=100)
        m.start_logging(tmp_path / "bad", folder_mode=0, start_scan=False)
        with pytest.raises(ValueError, match="volts"):
            m.read(volts=(5.0, 1.0))


def test_the_run_that_python_wrote_has_its_timeline(sim, tmp_path):
    channels, rate, scans = 2, 2000, 5000  # 2.5 s of stream
    with Module(sim.address) as m:
        m.configure(channels=channels, rate=rate, target=scans * channels)
        path = m.start_logging(tmp_path, folder_mode=0)
        for _ in m.chunks(timeout=5):
            pass
        m.stop_logging()
    meta = read_metadata(path)
    timeline = meta["timeline"]
    assert meta["scan_start"]["host_time"] == timeline[0]["host_time"]
    assert timeline[0]["samples"] == 0
    assert timeline[-1]["samples"] == scans * channels
    assert len(timeline) >= 3  # the start, about one a second, the last arrival
    for before, after in zip(timeline, timeline[1:]):
        assert after["samples"] > before["samples"]
        assert after["host_time"] >= before["host_time"]
        assert after["monotonic"] >= before["monotonic"]
    # Over the run, samples and time go together at about the module's rate.
    span = timeline[-1]["host_time"] - timeline[1]["host_time"]
    counted = (timeline[-1]["samples"] - timeline[1]["samples"]) / channels
    assert span > 0 and 0.5 * rate < counted / span < 2 * rate
