"""orvanelogger.fleet: the fleet metadata file read back, and orvane-log fleet's refusal
turned into an exception with its exit code."""

import json
import os
import socket

import pytest

from orvanelogger import fleet


def test_read_fleet_gives_each_hosts_run_and_clock(tmp_path):
    data = {"format": "orvane-fleet/1", "site": "lab", "hosts": [
        {"host": "h0", "run": "3", "folder": "/data/run-3", "metadata": "/data/run-3/m.json",
         "clock": {"start": {"offset": 0.25, "error": 0.001, "exchanges": []}, "end": None},
         "summary": {"total": {"samples": 8}}},
        {"host": "h1", "run": "1", "folder": None, "metadata": None,
         "clock": {"start": {"offset": None, "error": None, "exchanges": []}}},
    ]}
    (tmp_path / "orvane-fleet-2027_01_04_10_00_00.json").write_text(json.dumps(data))
    hosts = fleet.read_fleet(str(tmp_path))
    assert [h.host for h in hosts] == ["h0", "h1"]
    assert hosts[0].run == "3" and hosts[0].folder == "/data/run-3"
    assert hosts[0].clock_offset == 0.25 and hosts[0].clock_error == 0.001
    assert hosts[0].summary == {"total": {"samples": 8}}
    assert hosts[1].clock_offset is None and hosts[1].summary is None


def test_read_fleet_refuses_another_file(tmp_path):
    other = tmp_path / "run.json"
    other.write_text(json.dumps({"format": "orvane-lab/1"}))
    with pytest.raises(ValueError, match="not a fleet metadata file"):
        fleet.read_fleet(str(other))
    with pytest.raises(FileNotFoundError):
        fleet.read_fleet(str(tmp_path / "empty-folder-that-is-not-there"))


@pytest.mark.skipif(not os.environ.get("ORVANE_LOG"), reason="needs orvane-log ($ORVANE_LOG)")
def test_no_broker_is_an_error_with_the_tools_exit_code():
    with socket.socket() as free:
        free.bind(("127.0.0.1", 0))
        port = free.getsockname()[1]
    with pytest.raises(fleet.FleetError) as raised:
        fleet.status(f"mqtt://127.0.0.1:{port}", token="fleet-python-token-0123")
    # 3: nothing answers; 2: a build without the broker link.
    assert raised.value.exit_code in (2, 3)
    assert raised.value.message
