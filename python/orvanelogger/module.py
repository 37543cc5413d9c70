"""A module connection: its command and data connections, used as a context manager."""

import collections
import ctypes
import time

from . import _library
from .errors import CommandFailed, ConnectionFailed, LoggingError

COMMAND_PORT = 9999
DATA_PORT = 10000

ScanSettings = collections.namedtuple(
    "ScanSettings", "channels gain trigger rate target scan_mode acq_mode")
ScanSettings.__doc__ = """The module's scan settings: channels per scan, the gain code, the
trigger mode (8: packet mode), the rate in scans per second, the target in samples (0: none),
the scan mode and the acquisition mode."""

Identity = collections.namedtuple("Identity", "module_id name")
Identity.__doc__ = "The module's identifier and name, as its identity reply gave them."


# The leading fields of a command connection's entry, through its identity, where the
# exported layout table puts them.
_CommandEntryHead = _library.entry_structure("OrvaneCmd", "moduleName")


def _text(value):
    """A mutable NUL-terminated buffer for a char* argument."""
    if isinstance(value, bytes):
        data = value
    else:
        data = str(value).encode()
    if b"\0" in data:
        raise ValueError("text holds a NUL character: %r" % (value,))
    return ctypes.create_string_buffer(data)


class Module:
    """One module: a command connection and a data connection.

        with Module("192.168.1.10") as m:
            print(m.identity)
            m.configure(channels=8, rate=1000)
            m.start_logging("/data/run1", file_minutes=10)
            m.wait_for_count(80000, timeout=120)
            m.stop_logging()

    Leaving the block stops logging when it runs and removes both connections. The library
    allows one command at a time per connection and adds or removes connections only while
    nothing else runs; use one Module from one thread (count and clear_count may be read
    from any thread).
    """

    def __init__(self, address, command_port=COMMAND_PORT, data_port=DATA_PORT):
        self.address = address
        self.command_port = command_port
        self.data_port = data_port
        self.cmd = -1
        self.data = -1
        self._logging = False
        self._lib = _library.load()

    # -- connections --------------------------------------------------------------------

    def connect(self):
        """Opens both connections (the command connection also reads the identity, which
        can take a second when the module does not answer it)."""
        if self.cmd >= 0:
            return self
        cmd = self._lib.AddCmdClient(_text(self.address), self.command_port)
        if cmd < 0:
            raise ConnectionFailed("cannot open the command connection to %s:%d" %
                                   (self.address, self.command_port))
        data = self._lib.AddDataClient(_text(self.address), self.data_port)
        if data < 0:
            self._lib.RemoveCmdClient(cmd)
            raise ConnectionFailed("cannot open the data connection to %s:%d" %
                                   (self.address, self.data_port))
        self.cmd, self.data = cmd, data
        return self

    def close(self):
        """Stops logging if it runs and removes both connections. Safe to call twice."""
        if self.cmd < 0:
            return
        try:
            if self._logging:
                self._lib.StopLogger(self.cmd, self.data)
        finally:
            self._logging = False
            self._lib.RemoveDataClient(self.data)
            self._lib.RemoveCmdClient(self.cmd)
            self.cmd = self.data = -1

    def __enter__(self):
        return self.connect()

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        state = "connected" if self.cmd >= 0 else "not connected"
        return "Module(%r, %d, %d: %s)" % (self.address, self.command_port, self.data_port,
                                           state)

    def _need(self):
        if self.cmd < 0:
            raise ConnectionFailed("the module at %s is not connected: use connect() or "
                                   "'with Module(...)'" % self.address)

    # -- the module ---------------------------------------------------------------------

    @property
    def identity(self):
        """The module's Identity, or None when its identity reply did not come."""
        self._need()
        entry = _library.command_entry(self.cmd)
        if not entry:
            return None
        head = _CommandEntryHead.from_address(entry)
        name = head.moduleName.decode(errors="replace")
        if head.moduleId == 0 and not name:
            return None
        return Identity(head.moduleId, name)

    def configure(self, channels=8, rate=100, gain=0, trigger=0, target=0, scan_mode=0,
                  acq_mode=0):
        """Sends the scan settings (rate in scans per second, target in samples, 0 for none).
        Takes at least 0.3 s."""
        self._need()
        for name, value, low, high in (("channels", channels, 1, 32767),
                                       ("rate", rate, 0, 2**31 - 1),
                                       ("target", target, 0, 2**32 - 1)):
            if not isinstance(value, int) or not low <= value <= high:
                raise ValueError("%s must be an integer from %d to %d, not %r" %
                                 (name, low, high, value))
        if not self._lib.SetScanParam(self.cmd, channels, gain, trigger, rate, target,
                                      scan_mode, acq_mode):
            raise CommandFailed("the module at %s did not take the scan settings" %
                                self.address)

    def scan_settings(self):
        """Reads the scan settings back from the module: a ScanSettings."""
        self._need()
        values = [ctypes.c_int16(), ctypes.c_int16(), ctypes.c_int16(), ctypes.c_int32(),
                  ctypes.c_uint32(), ctypes.c_int16(), ctypes.c_int16()]
        if not self._lib.GetScanParam(self.cmd, *[ctypes.byref(v) for v in values]):
            raise CommandFailed("the module at %s did not report its scan settings" %
                                self.address)
        chans, gain, trig, rate, target, scan, acq = (v.value for v in values)
        return ScanSettings(chans, gain, trig, rate, target, scan, acq)

    def analog_inputs(self):
        """The eight analog inputs, as the module reports them."""
        self._need()
        values = (ctypes.c_float * 8)()
        if not self._lib.ReadAI(self.cmd, values):
            raise CommandFailed("the module at %s did not report its analog inputs" %
                                self.address)
        return list(values)

    # -- logging ------------------------------------------------------------------------

    def start_logging(self, folder, file_minutes=1, folder_mode=None, start_scan=True):
        """Starts logging into folder (which must exist) in files of file_minutes minutes,
        then (unless start_scan is False) the module's scan. folder_mode chooses the
        sub-folders: 0 none, 1 by minute (the default), 2 hour, 3 day, 4 month, 6 weekday."""
        self._need()
        if folder_mode is not None and not self._lib.SetlogfolderConfig(self.cmd, 0,
                                                                         folder_mode):
            raise LoggingError("cannot set the folder mode")
        if self._lib.StartLogger(self.cmd, self.data, _text(folder), file_minutes) != 1:
            raise LoggingError(
                "the library refused to log to %r: it needs a writable folder that exists, "
                "of at most 254 characters, and no acquisition running on this module (the "
                "diagnostic log tells which)" % (folder,))
        self._logging = True
        if start_scan:
            self._lib.StartQuelmScan(self.cmd)

    def stop_logging(self):
        """Stops the module's scan and the acquisition; the files are closed on return."""
        self._need()
        self._logging = False
        if self._lib.StopLogger(self.cmd, self.data) != 1:
            raise LoggingError("the data connection to %s is gone" % self.address)

    def _received(self):
        count = ctypes.c_uint32()
        state = self._lib.GetTCPReceivedCnt(self.data, ctypes.byref(count))
        if state < 0:
            raise ConnectionFailed("the data connection to %s is not open" % self.address)
        return count.value, state == 1

    @property
    def count(self):
        """Samples received since logging started or the count was cleared."""
        self._need()
        return self._received()[0]

    @property
    def running(self):
        """Whether the acquisition runs (it ends by itself at the target, at the end of the
        stream or after a time without data)."""
        self._need()
        return self._received()[1]

    def clear_count(self):
        self._need()
        self._lib.ClearCnt(self.data)

    def wait_for_count(self, count, timeout=60.0):
        """Waits until at least count samples arrived; returns the count. Raises
        LoggingError when the acquisition ends before, or TimeoutError after timeout s."""
        self._need()
        deadline = time.monotonic() + timeout
        while True:
            received, running = self._received()
            if received >= count:
                return received
            if not running:
                raise LoggingError("the acquisition ended after %d of %d samples" %
                                   (received, count))
            if time.monotonic() > deadline:
                raise TimeoutError("%d of %d samples after %.1f s" % (received, count, timeout))
            time.sleep(0.01)
