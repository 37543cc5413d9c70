"""Starting the simulated module (the program orvane-sim) for trying without hardware."""

import os
import shutil
import subprocess
import threading
from typing import IO, List, Optional

from . import _library
from .errors import OrvaneError


def beside_library(folder: str) -> List[str]:
    """Where orvane-sim sits relative to the folder of the loaded library: an installed
    prefix (lib/ and bin/), a build tree (the library in build/src/, the program in
    build/sim/), or a folder that holds both."""
    return [os.path.join(folder, "..", "bin", "orvane-sim"),
            os.path.join(folder, "..", "sim", "orvane-sim"),
            os.path.join(folder, "sim", "orvane-sim")]


def find_program() -> str:
    """orvane-sim: $ORVANE_SIM, then the copy inside the package (a wheel carries one), the
    one `cmake --install` put beside it, then beside the loaded library (an installed copy or
    a build tree), then the PATH."""
    env = os.environ.get("ORVANE_SIM")
    if env:
        return env
    for place in (os.path.join(_library.HERE, "bin", "orvane-sim"),
                  _library.installed_place("simulator")):
        if place and os.access(place, os.X_OK):
            return place
    folder: Optional[str]
    try:
        folder = os.path.dirname(os.path.realpath(_library.path()))
    except OrvaneError:
        folder = None
    if folder:
        for place in beside_library(folder):
            if os.access(place, os.X_OK):
                return os.path.normpath(place)
    found = shutil.which("orvane-sim")
    if found:
        return found
    raise OrvaneError("cannot find the program orvane-sim: set ORVANE_SIM to its path")


class SimulatedModule:
    """A simulated module in a child process, listening on address with the standard
    ports (or the ones given; 0 picks free ones). Use as a context manager:

        with SimulatedModule("127.0.0.2") as sim, Module(sim.address) as m:
            ...
    """

    def __init__(self, address: str = "127.0.0.1", command_port: int = 9999,
                 data_port: int = 10000, fast: bool = False, program: Optional[str] = None,
                 timeout: float = 10.0) -> None:
        self.address = address
        self.command_port = command_port
        self.data_port = data_port
        self.fast = fast
        self.program = program
        self.timeout = timeout
        self._process: Optional["subprocess.Popen[str]"] = None

    def start(self) -> "SimulatedModule":
        """Starts the program and waits until it listens; raises OrvaneError with the
        program's reason when it does not."""
        program = self.program or find_program()
        command = [program, "--address", self.address, "--command-port",
                   str(self.command_port), "--data-port", str(self.data_port)]
        if self.fast:
            command.append("--fast")
        try:
            process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
        except OSError as error:
            raise OrvaneError("cannot run %s: %s" % (program, error))
        # The program says where it listens, or why it cannot, on its first line.
        first: List[str] = []

        def read_first_line(stream: Optional[IO[str]]) -> None:
            if stream is not None:
                first.append(stream.readline())

        reader = threading.Thread(target=read_first_line, args=(process.stdout,))
        reader.daemon = True
        reader.start()
        reader.join(self.timeout)
        line = first[0].strip() if first else ""
        if not line.startswith("orvane-sim listening on"):
            process.kill()
            rest = process.communicate()[0]
            raise OrvaneError("the simulated module did not start on %s: %s" %
                              (self.address, (line + " " + rest).strip() or "no answer"))
        ports = line.rsplit(":", 1)[1]
        self.command_port = int(ports.split("command port")[1].split(",")[0])
        self.data_port = int(ports.split("data port")[1])
        self._process = process
        return self

    def stop(self) -> None:
        """Ends the program; safe to call twice."""
        if self._process is None:
            return
        self._process.terminate()
        try:
            self._process.communicate(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.communicate()
        self._process = None

    def __enter__(self) -> "SimulatedModule":
        return self.start()

    def __exit__(self, *exc: object) -> None:
        self.stop()
