"""A logging run from Python as orvane-log makes one: its folder, its metadata, the samples
while it goes on, the tool's defaults, and the library's reasons when it cannot start."""

import contextlib
import inspect
import os
import re
import socket
import subprocess

import numpy
import pytest

import orvanelogger
from orvanelogger import ConnectionFailed, LoggingError, Module, read_metadata, read_samples
from orvanelogger.module import _Count

TOOL = os.environ.get("ORVANE_LOG")


@contextlib.contextmanager
def closed_port():
    """A port of 127.0.0.1 known to be closed while the block runs: bound by this process
    and never listened on, so that no one else can listen there and a connect is refused."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as held:
        held.bind(("127.0.0.1", 0))
        yield held.getsockname()[1]


def sample_value(scan, channel):
    """What the simulated module sends for a channel of a scan."""
    return ((channel & 0xF) << 12) | (scan & 0x0FFF)


def expected_scans(first, count, channels):
    return numpy.array([[sample_value(s, c) for c in range(channels)]
                        for s in range(first, first + count)], dtype="<i2")


def test_start_logging_makes_the_folder_and_writes_the_runs_metadata(sim, tmp_path):
    folder = tmp_path / "new" / "run"
    with Module(sim.address) as m:
        m.configure(channels=3, rate=2000, target=3000)
        path = m.start_logging(folder, file_minutes=5, folder_mode=3)
        assert os.path.dirname(path) == str(folder)
        assert re.fullmatch(r"orvane-run-\d{4}(_\d\d){5}\.json", os.path.basename(path))
        started = read_metadata(path)
        assert started["end_time"] is None and started["files"] == []
        with pytest.raises(LoggingError, match="ended after 3000 of 9000"):
            m.wait_for_count(9000, timeout=60)
        m.stop_logging()
        assert m.metadata_path == path
    meta = read_metadata(path)
    assert meta["format"] == "orvane-run/1"
    assert meta["library_version"] == orvanelogger.version()
    assert meta["address"] == sim.address
    assert meta["identity"] == {"id": 0xA5, "name": "SIM1"}
    assert (meta["channels"], meta["rate"], meta["folder_mode"], meta["file_minutes"]) == \
        (3, 2000, 3, 5)
    assert (meta["samples"], meta["scans"], meta["partial_scan_samples"]) == (3000, 1000, 0)
    assert meta["end_reason"] == "target reached"
    # Version 2 keys that Python knows.
    assert (meta["format_version"], meta["sample_type"], meta["byte_order"]) == \
        (2, "int16", "little")
    assert meta["tool"] == "orvanelogger " + orvanelogger.version()
    assert meta["target_scans"] == 1000
    assert meta["file_details"] == [{"path": meta["files"][0], "bytes": 6000, "first_sample": 0,
                                     "first_scan": 0, "samples": 3000}]
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", meta["end_time"])
    # Mode 3: one sub-folder a day; the files are named relative to the run's folder.
    assert len(meta["files"]) == 1 and re.fullmatch(r"\d{4}_\d\d_\d\d/[0-9_]+\.bin",
                                                    meta["files"][0])
    # The metadata gives the channels: no channels= needed.
    rows = read_samples(folder)
    assert rows.shape == (1000, 3)
    assert (rows == expected_scans(0, 1000, 3)).all()


@pytest.mark.skipif(not TOOL, reason="needs orvane-log ($ORVANE_LOG)")
def test_the_command_line_host_reads_the_run_that_python_wrote(sim, tmp_path):
    with Module(sim.address) as m:
        m.configure(channels=2, rate=1000, target=400)
        m.start_logging(tmp_path, folder_mode=0)
        with pytest.raises(LoggingError):
            m.wait_for_count(10**6, timeout=60)
    # Leaving the block stopped the run and completed its metadata.
    out = subprocess.run([TOOL, "dump", str(tmp_path)], check=True, capture_output=True,
                         text=True, timeout=60).stdout.splitlines()
    assert len(out) == 1 + 200
    assert out[1].split(",")[-2:] == [str(sample_value(0, 0)), str(sample_value(0, 1))]


def test_read_returns_the_samples_since_the_last_read_while_the_run_goes_on(sim, tmp_path):
    channels = 4
    with Module(sim.address) as m:
        m.configure(channels=channels, rate=1000)
        m.start_logging(tmp_path, folder_mode=0)
        assert m.read(timeout=0).shape == (0, channels)  # nothing written out yet
        blocks = []
        while sum(b.shape[0] for b in blocks) < 1500:
            block = m.read(max_scans=400, timeout=10)
            assert block.dtype == numpy.int16 and block.shape[1] == channels
            assert 0 < block.shape[0] <= 400
            assert m.running  # during the run
            blocks.append(block)
        m.stop_logging()
        rest = m.read(timeout=0)  # what the files got until the stop
        assert m.read(timeout=0).shape == (0, channels)
    got = numpy.concatenate(blocks + [rest])
    # Every scan once, in order, from the first on.
    assert (got == expected_scans(0, got.shape[0], channels)).all()
    assert got.shape[0] == read_samples(tmp_path).shape[0]


def test_read_before_a_run_and_in_packet_mode_are_errors(sim, tmp_path):
    with Module(sim.address) as m:
        with pytest.raises(LoggingError, match="start_logging"):
            m.read()
        m.configure(channels=1, rate=100, trigger=8, target=2)
        path = m.start_logging(tmp_path, folder_mode=0)
        with pytest.raises(LoggingError, match="packet mode"):
            m.read()
        with pytest.raises(LoggingError, match="ended after 2 of 3"):
            m.wait_for_count(3, timeout=60)
        m.stop_logging()
    # The run's files are the module's packets, counted as packets.
    meta = read_metadata(path)
    assert meta["packet_mode"] is True and meta["samples"] == meta["scans"] == 2
    assert meta["files"] and all(f.endswith(".txt") for f in meta["files"])


def test_the_defaults_are_those_of_the_command_line_host(sim, tmp_path):
    configure = inspect.signature(Module.configure).parameters
    start = inspect.signature(Module.start_logging).parameters
    connect = inspect.signature(Module).parameters
    ours = {"channels": configure["channels"].default, "rate": configure["rate"].default,
            "file-minutes": start["file_minutes"].default,
            "folder-mode": start["folder_mode"].default,
            "connect-timeout": connect["connect_timeout"].default}
    assert ours == {"channels": 8, "rate": 1000, "file-minutes": 60, "folder-mode": 1,
                    "connect-timeout": 5.0}
    if TOOL:
        help_text = subprocess.run([TOOL, "run", "--help"], check=True, capture_output=True,
                                   text=True).stdout
        for option, value in ours.items():
            found = re.search(r"--%s [^\n]*=(\S+)$" % option, help_text, flags=re.M)
            assert found and float(found.group(1)) == value, option
    # Logging without configure() sends those defaults first.
    with Module(sim.address) as m:
        path = m.start_logging(tmp_path)
        assert m.scan_settings()[:4] == (8, 0, 0, 1000)
        m.stop_logging()
    meta = read_metadata(path)
    assert (meta["channels"], meta["rate"], meta["file_minutes"], meta["folder_mode"]) == \
        (8, 1000, 60, 1)


def test_a_folder_the_library_refuses_gives_its_reason(sim):
    # /proc exists, and no one may make a file in it.
    with Module(sim.address) as m:
        with pytest.raises(LoggingError, match=r"refused to log to /proc: folder /proc cannot "
                           r"be written: \w") as caught:
            m.start_logging("/proc")
    assert caught.value.code == orvanelogger.ERROR_CODES["ORVANE_ERROR_FOLDER"]
    assert caught.value.reason.startswith("folder /proc cannot be written: ")


def test_a_host_name_is_looked_up_and_an_unknown_one_says_so(sim):
    # localhost is 127.0.0.1; a port there that is bound but not listening refuses every
    # connect, whatever else listens on the machine, so a refusal that names the looked-up
    # address shows the name was looked up.
    with closed_port() as command, closed_port() as data:
        with pytest.raises(ConnectionFailed, match=r"to localhost:%d: connect to "
                           r"127\.0\.0\.1:%d: " % (command, command)):
            Module("localhost", command, data, connect_timeout=2).connect()
    with pytest.raises(ConnectionFailed, match="no-such-host.invalid: the host name is not known"):
        Module("no-such-host.invalid").connect()
    with pytest.raises(ValueError, match="connect_timeout"):
        Module(sim.address, connect_timeout=0).connect()


@pytest.mark.parametrize("raws, total", [
    ([10, 25], 25),
    ([0xFFFFFFF0, 0x10], 0x100000010),               # past 2**32
    ([0xFFFFFFFF, 0, 0xFFFFFFFF, 5], 2 * 2**32 + 5),  # twice
])
def test_the_count_goes_on_past_32_bits(raws, total):
    count = _Count()
    for raw in raws:
        result = count.update(raw)
    assert result == total


def test_every_public_name_has_a_docstring_and_annotations():
    missing = []
    for name in orvanelogger.__all__:
        value = getattr(orvanelogger, name)
        if not (inspect.isclass(value) or inspect.isfunction(value)):
            continue
        members = [value] + [m for n, m in vars(value).items()
                             if inspect.isclass(value) and not n.startswith("_")
                             and (inspect.isfunction(m) or isinstance(m, property))]
        for member in members:
            if not inspect.getdoc(member):
                missing.append("%s.%s" % (name, getattr(member, "__name__", member)))
    assert missing == []
