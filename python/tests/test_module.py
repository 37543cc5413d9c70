"""A module connection against the simulated module: the whole session, and the library's
failures as exceptions."""

import warnings

import pytest

import orvanelogger
from orvanelogger import (CommandFailed, ConnectionFailed, LoggingError, Module,
                          read_samples)


def sample_value(scan, channel):
    """What the simulated module sends for a channel of a scan."""
    return ((channel & 0xF) << 12) | (scan & 0x0FFF)


def logged_samples(folder):
    return sum(p.stat().st_size for p in folder.rglob("*.bin")) // 2


def read_whole_scans(folder, channels):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # an incomplete last scan is left out
        return read_samples(str(folder), channels=channels)


def test_a_whole_session_logs_every_sample_the_module_sent(sim, tmp_path):
    with Module(sim.address) as m:
        assert m.identity == orvanelogger.Identity(0xA5, "SIM1")
        m.configure(channels=4, rate=1000)
        assert m.scan_settings() == orvanelogger.ScanSettings(4, 0, 0, 1000, 0, 0, 0)
        m.start_logging(str(tmp_path), folder_mode=0)
        m.wait_for_count(4000, timeout=60)
        assert m.running
        m.stop_logging()
        received = m.count
        assert not m.running
    # Every sample counted is in the files, in the order sent; the module may stop in the
    # middle of a scan, which the reader leaves out.
    assert logged_samples(tmp_path) == received
    rows = read_whole_scans(tmp_path, 4)
    assert rows.shape == (received // 4, 4)
    for scan in (0, 1, rows.shape[0] - 1):
        assert list(rows[scan]) == [sample_value(scan, c) for c in range(4)]
    # Mode 0: the files lie in the folder itself, beside the interval log.
    assert all(not p.is_dir() for p in tmp_path.iterdir())


def test_a_target_ends_the_acquisition_by_itself(sim, tmp_path):
    with Module(sim.address) as m:
        m.configure(channels=2, rate=2000, target=1000)
        m.start_logging(str(tmp_path))
        with pytest.raises(LoggingError, match="ended after 1000 of 5000 samples"):
            m.wait_for_count(5000, timeout=60)
        assert m.count == 1000


def test_leaving_the_block_with_an_error_stops_logging_and_closes_both_connections(sim, tmp_path):
    lib = orvanelogger.lib()
    with pytest.raises(RuntimeError):
        with Module(sim.address) as m:
            m.start_logging(str(tmp_path))
            m.wait_for_count(10)
            data = m.data
            raise RuntimeError("the host failed")
    assert m.cmd == -1 and m.data == -1
    count = orvanelogger.lib().GetTCPReceivedCnt.argtypes[1]._type_()
    assert lib.GetTCPReceivedCnt(data, count) == -1
    with pytest.raises(ConnectionFailed, match="not connected"):
        m.count
    m.close()  # a second close does nothing


@pytest.mark.parametrize("make, error, message", [
    (lambda m, d: m.start_logging(d + "/" + "x" * 255), LoggingError,
     "longer than 254 characters"),
    (lambda m, d: open(d + "/file", "w").close() or m.start_logging(d + "/file/sub"),
     LoggingError, "cannot make the folder"),
    (lambda m, d: m.configure(channels=0), ValueError, "channels must be an integer"),
    (lambda m, d: m.configure(rate=-1), ValueError, "rate must be"),
    # The library's own table of limits (orvane.h): what the library and orvane-log refuse.
    (lambda m, d: m.configure(channels=9), ValueError, "channels must be an integer from 1 to 8"),
    (lambda m, d: m.configure(rate=0), ValueError, "rate must be an integer from 1 to 1000000"),
    (lambda m, d: m.configure(gain=10), ValueError, "gain must be an integer from 0 to 9"),
    (lambda m, d: m.configure(trigger=-1), ValueError, "trigger must be an integer from 0 to 9"),
    (lambda m, d: m.start_logging(d, folder_mode=1) and m.start_logging(d), LoggingError,
     "logging already runs"),
])
def test_refusals_are_exceptions_with_clear_messages(sim, tmp_path, make, error, message):
    with Module(sim.address) as m:
        with pytest.raises(error, match=message):
            make(m, str(tmp_path))


def test_ports_outside_the_range_are_refused_before_any_connect(address):
    for port in (0, 70000, -1):
        with pytest.raises(ValueError, match="command_port must be an integer from 1 to 65535"):
            Module(address, command_port=port).connect()


def test_the_limits_are_the_headers():
    from orvanelogger import _library
    assert _library.LIMITS["channels"] == (1, 8)
    assert _library.LIMITS["port"] == (1, 65535)
    assert _library.read_limits("#define ORVANE_X_MIN 2\n#define ORVANE_X_MAX 5\n") == {"x": (2, 5)}


def test_the_connect_limit_goes_with_the_connection_only(sim):
    # The module's limit is its own: the process-wide one stays as it was.
    lib = orvanelogger.lib()
    before = lib.SetConnectTimeout(0)
    try:
        with Module(sim.address, connect_timeout=2.0):
            assert lib.SetConnectTimeout(0) == 0
    finally:
        lib.SetConnectTimeout(before)


def test_an_unreachable_module_names_its_address_and_port(address):
    # No module listens on this test's address: the library's reason comes with it.
    with pytest.raises(ConnectionFailed, match=r"command connection to %s:9999: connect to "
                       r"%s:9999: connection refused \(10061\)" % (address, address)) as caught:
        Module(address).connect()
    assert caught.value.code == orvanelogger.ERROR_CODES["ORVANE_ERROR_CONNECT"]
    assert caught.value.reason == "connect to %s:9999: connection refused (10061)" % address
    with pytest.raises(ConnectionFailed, match="not connected"):
        Module(address).scan_settings()


def test_a_module_that_stops_answering_is_a_command_failure(sim, tmp_path):
    with Module(sim.address) as m:
        sim.stop()
        with pytest.raises(CommandFailed, match="did not report its scan settings: command "
                           "\"~01P\" to .*") as caught:
            m.scan_settings()
        assert caught.value.code in (orvanelogger.ERROR_CODES["ORVANE_ERROR_CONNECTION_LOST"],
                                     orvanelogger.ERROR_CODES["ORVANE_ERROR_TIMEOUT"])


def test_the_log_tells_what_the_library_did(sim, log_path):
    with Module(sim.address):
        pass
    with open(log_path, "rb") as f:
        assert b"Orvane_Cmd ==>  Destructor" in f.read()


def test_the_waiting_poll_is_set_for_the_process_and_logging_goes_on(sim, tmp_path):
    assert orvanelogger.set_data_poll_wait(1) == 0
    try:
        for bad in (-1, 1001, 2**40):
            with pytest.raises(ValueError, match="0 to 1000 ms"):
                orvanelogger.set_data_poll_wait(bad)
        with Module(sim.address) as m:
            m.configure(channels=4, rate=1000)
            m.start_logging(str(tmp_path), folder_mode=0)
            m.wait_for_count(2000, timeout=60)
            m.stop_logging()
            received = m.count
        assert logged_samples(tmp_path) == received
        assert read_whole_scans(tmp_path, 4).shape == (received // 4, 4)
    finally:
        assert orvanelogger.set_data_poll_wait(0) == 1


def test_a_run_tells_what_the_module_acquired_logged_and_lost(sim, tmp_path):
    with Module(sim.address) as m:
        m.configure(channels=4, rate=2000)
        m.start_logging(str(tmp_path), folder_mode=0)
        m.wait_for_count(8000, timeout=60)
        health = m.writer_health()
        assert health.running and health.queue_bytes >= 2**20
        assert 0 <= health.queued_bytes <= health.queue_bytes
        m.stop_logging()
        loss = m.loss()
        assert loss == orvanelogger.Loss(m.module_count(), m.count, 0)
        assert loss.logged == logged_samples(tmp_path)
        assert not m.writer_health().running


def test_the_write_queue_size_is_set_for_the_process(sim, tmp_path):
    assert orvanelogger.set_write_queue_size(1) == 0
    try:
        for bad in (-1, 1025, 2**40):
            with pytest.raises(ValueError, match="0 to 1024 MiB"):
                orvanelogger.set_write_queue_size(bad)
        with Module(sim.address) as m:
            m.configure(channels=4, rate=1000)
            m.start_logging(str(tmp_path), folder_mode=0)
            m.wait_for_count(2000, timeout=60)
            assert m.writer_health().queue_bytes == 2**20
            m.stop_logging()
    finally:
        assert orvanelogger.set_write_queue_size(0) == 1


def test_the_writer_reports_no_error_while_the_disk_takes_the_files(sim, tmp_path):
    with Module(sim.address) as m:
        m.configure(channels=2, rate=1000, target=500)
        m.start_logging(str(tmp_path))
        m.wait_for_count(500)
        m.stop_logging()
        assert m.writer_error() == (0, "")
