"""Starting the simulated module from Python."""

import pytest

from orvanelogger import Module, OrvaneError, SimulatedModule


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
