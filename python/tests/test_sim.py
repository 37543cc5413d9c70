"""Starting the simulated module from Python."""

import os

import pytest

from orvanelogger import Module, OrvaneError, SimulatedModule, _library, sim as sim_module


def test_free_ports_are_reported_and_used(address):
    with SimulatedModule(address, command_port=0, data_port=0) as sim:
        assert sim.command_port not in (0, 9999) and sim.data_port not in (0, 10000)
        with Module(sim.address, sim.command_port, sim.data_port) as m:
            assert m.scan_settings().channels == 8
            # The identity is asked on port 10000, where nothing listens here.
            assert m.identity is None


def test_a_taken_address_is_an_error_with_the_programs_reason(sim):
    with pytest.raises(OrvaneError, match="did not start on .*cannot listen"):
        SimulatedModule(sim.address).start()


def test_a_missing_program_is_an_error_naming_it(address, tmp_path):
    with pytest.raises(OrvaneError, match="cannot run .*no-such-sim"):
        SimulatedModule(address, program=str(tmp_path / "no-such-sim")).start()


@pytest.mark.parametrize("library, program", [
    ("build/src/libOrvaneLogger.so", "build/sim/orvane-sim"),      # a build tree
    ("prefix/lib/libOrvaneLogger.so", "prefix/bin/orvane-sim"),    # an installed prefix
    ("both/libOrvaneLogger.so", "both/sim/orvane-sim"),
])
def test_the_program_is_found_beside_the_loaded_library(library, program, tmp_path,
                                                        monkeypatch):
    for made in (library, program):
        (tmp_path / made).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / made).write_text("#!/bin/sh\n")
    os.chmod(tmp_path / program, 0o755)
    # Nothing else to find it by: no variable, no copy in the package, no PATH.
    monkeypatch.delenv("ORVANE_SIM", raising=False)
    monkeypatch.setattr(_library, "HERE", str(tmp_path / "package"))
    monkeypatch.setattr(_library, "installed_place", lambda name: None)
    monkeypatch.setattr(_library, "path", lambda: str(tmp_path / library))
    monkeypatch.setenv("PATH", str(tmp_path / "empty"))
    assert sim_module.find_program() == str(tmp_path / program)


def test_a_program_found_nowhere_is_an_error_that_says_what_to_set(tmp_path, monkeypatch):
    monkeypatch.delenv("ORVANE_SIM", raising=False)
    monkeypatch.setattr(_library, "HERE", str(tmp_path / "package"))
    monkeypatch.setattr(_library, "installed_place", lambda name: None)
    monkeypatch.setattr(_library, "path", lambda: str(tmp_path / "build/src/libOrvaneLogger.so"))
    monkeypatch.setenv("PATH", str(tmp_path / "empty"))
    with pytest.raises(OrvaneError, match="set ORVANE_SIM"):
        sim_module.find_program()
