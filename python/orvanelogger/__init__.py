"""OrvaneLogger from Python: the library's functions through ctypes, and a small layer over
them (a module connection, sample files as arrays, a simulated module to try with).

    from orvanelogger import Module, SimulatedModule, read_samples

    with SimulatedModule("127.0.0.2") as sim, Module(sim.address) as m:
        m.configure(channels=4, rate=1000)
        m.start_logging("/tmp/run")        # made if missing; writes the run's metadata
        first = m.read(timeout=3.0)        # live samples so far: scans x channels
        m.wait_for_count(4000)
        m.stop_logging()
    print(read_samples("/tmp/run").shape)  # the metadata gives the channels

The library is loaded from $ORVANE_LIB, else from the copy inside this package (a wheel
carries one), else from where `cmake --install` put it, else by the system's loader.
`lib()` gives it with every plain-named function declared with its exact C signature (see
orvane.h for what each does). Every exception raised for a failed library call carries the
library's reason (`code`, `reason`).
"""

from ._library import SIGNATURES, candidates, last_error
from ._library import load as lib
from .errors import (ERROR_CODES, CommandFailed, ConnectionFailed, LibraryNotFound,
                     LoggingError, OrvaneError, SampleFileError)
from .lab import (ModuleSamples, markers, read_lab, read_lab_metadata, read_marker_file,
                  scan_times)
from .module import (COMMAND_PORT, DATA_PORT, Identity, Loss, Module, ScanSettings,
                     WriterHealth)
from .samples import (channel_scales, find_run, read_metadata, read_samples,
                      read_values)
from .scales import CalibrationError, read_calibration
from .sim import SimulatedModule
from .tap_reader import Chunk
from .tap_stream import StreamError, read_frames, tap


def version() -> str:
    """The version of the loaded library, e.g. "0.1.0"."""
    return str(lib().GetOrvaneLoggerVersion().decode())


def library_path() -> str:
    """The file the loaded library came from."""
    from ._library import path
    return path()


def set_data_poll_wait(milliseconds: int) -> int:
    """The waiting poll, for every acquisition of the process: each acquisition thread waits
    up to milliseconds (0 to 1000) for data instead of polling without pause, which saves a
    core per running acquisition; 0 returns to the default. Returns the wait in force
    before. ($ORVANE_DATA_POLL_WAIT_MS, set before the library is loaded, does the same.)"""
    if not isinstance(milliseconds, int) or isinstance(milliseconds, bool):
        raise TypeError("the wait is a whole number of milliseconds, not %r" % (milliseconds,))
    before = int(lib().SetDataPollWait(milliseconds)) if -2**31 <= milliseconds < 2**31 else -1
    if before < 0:
        raise ValueError("the wait must be 0 to 1000 ms, not %d" % milliseconds)
    return before


def set_write_queue_size(mebibytes: int) -> int:
    """The size of the write queue between receiving and writing, in MiB (1 to 1024), for
    the acquisitions started from now on in this process; 0 returns to the automatic size
    (8 s of data, 1 to 64 MiB). Returns the size in force before (0: automatic).
    ($ORVANE_WRITE_QUEUE_MIB, set before the library is loaded, does the same.)"""
    if not isinstance(mebibytes, int) or isinstance(mebibytes, bool):
        raise TypeError("the size is a whole number of MiB, not %r" % (mebibytes,))
    before = int(lib().SetWriteQueueSize(mebibytes)) if -2**31 <= mebibytes < 2**31 else -1
    if before < 0:
        raise ValueError("the size must be 0 to 1024 MiB, not %d" % mebibytes)
    return before


__all__ = [
    "CalibrationError", "Chunk", "CommandFailed", "ConnectionFailed", "COMMAND_PORT", "DATA_PORT", "ERROR_CODES",
    "Identity", "LibraryNotFound", "LoggingError", "Loss", "Module", "ModuleSamples",
    "OrvaneError", "SampleFileError", "ScanSettings", "SIGNATURES", "SimulatedModule", "candidates",
    "channel_scales", "find_run", "last_error", "lib", "library_path", "markers", "read_lab",
    "read_calibration", "read_lab_metadata", "read_marker_file", "read_metadata", "read_samples", "read_values",
    "scan_times", "set_data_poll_wait", "set_write_queue_size", "StreamError", "read_frames",
    "tap", "version", "WriterHealth",
]
