"""A module connection: its command and data connections, used as a context manager."""

import ctypes
import os
import socket
import time
from typing import Any, Dict, Iterator, List, NamedTuple, Optional, Set, Tuple, Union

from . import _library
from .errors import ORVANE_ERROR_DISK_FULL, CommandFailed, ConnectionFailed, LoggingError
from .live import file_tag, run_files
from .run_metadata import (Metadata, end_metadata, new_metadata_path, start_metadata,
                           write_metadata)
from .scales import CalibrationError, Scale, read_calibration, scales_from_list
from .tap_reader import Chunk, TapReader, Volts
from .timeline import TimelineRecorder

COMMAND_PORT = 9999
DATA_PORT = 10000

# orvane-log's defaults, which the methods below share.
DEFAULT_CHANNELS = 8
DEFAULT_RATE = 1000
DEFAULT_FILE_MINUTES = 60
DEFAULT_FOLDER_MODE = 1
DEFAULT_CONNECT_TIMEOUT = 5.0

# The longest root folder the library takes.
MAX_FOLDER_LENGTH = 254
# The metadata's format version that adds the channels' scales.
SCALES_FORMAT_VERSION = 3
# A calibration file's path, or its list of "channels".
Calibration = Union[str, "os.PathLike[str]", List[Dict[str, Any]]]


class ScanSettings(NamedTuple):
    """The module's scan settings: channels per scan, the gain code, the trigger mode (8:
    packet mode), the rate in scans per second, the target in samples (0: none), the scan
    mode and the acquisition mode."""

    channels: int
    gain: int
    trigger: int
    rate: int
    target: int
    scan_mode: int
    acq_mode: int


class Loss(NamedTuple):
    """What the module acquired in its scan (its own count), what the library logged, and
    what was lost: acquired - logged, or None when it cannot be measured (the module did
    not answer, or its count is below what was logged)."""

    acquired: Optional[int]
    logged: int
    lost: Optional[int]


class WriterHealth(NamedTuple):
    """How the library's writer keeps up with the disk: bytes received and not yet written,
    the write queue's size, the slowest piece of disk work in the last minute (ms), and
    whether the acquisition runs."""

    queued_bytes: int
    queue_bytes: int
    slowest_write_ms: float
    running: bool


class Identity(NamedTuple):
    """The module's identifier and name, as its identity reply gave them."""

    module_id: int
    name: str


# The leading fields of a command connection's entry, through its identity, where the
# exported layout table puts them.
_CommandEntryHead = _library.entry_structure("OrvaneCmd", "moduleName")


def _text(value: Union[str, bytes, "os.PathLike[str]"]) -> bytes:
    """The bytes of a text argument (the library takes const char*)."""
    data = value if isinstance(value, bytes) else os.fsencode(value)
    if b"\0" in data:
        raise ValueError("text holds a NUL character: %r" % (value,))
    return data


def _dotted(address: str) -> str:
    """The module's address as dotted IPv4 text: a host name is looked up here, as
    orvane-log does, since the library takes dotted addresses only."""
    try:
        socket.inet_aton(address)
        return address
    except OSError:
        pass
    try:
        return socket.gethostbyname(address)
    except OSError as error:
        raise ConnectionFailed("cannot reach the module at %s: the host name is not known (%s)"
                               % (address, error)) from None


def _check_integer(name: str, value: object, low: int, high: int) -> None:
    if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
        raise ValueError("%s must be an integer from %d to %d, not %r" % (name, low, high, value))


def _check_limit(name: str, value: object, limit: str) -> None:
    """Checks a value against the library's table of limits (orvane.h), so that the package
    refuses exactly what the library and orvane-log refuse."""
    low, high = _library.LIMITS[limit]
    _check_integer(name, value, low, high)


class _Count:
    """The library's 32-bit count of the acquisition, unwrapped into a 64-bit total: read it
    at least once per 2**31 samples (at 100000 samples/s, every few hours)."""

    def __init__(self) -> None:
        self.last = 0
        self.total = 0

    def update(self, raw: int) -> int:
        self.total += (raw - self.last) & 0xFFFFFFFF
        self.last = raw
        return self.total


class _Run:
    """One logging run of a module: its folder, files, metadata and reader."""

    def __init__(self, folder: str, tag: str, before: Set[str], metadata: Metadata,
                 metadata_path: str, timeline: Optional[TimelineRecorder]) -> None:
        self.folder = folder
        self.tag = tag
        self.before = before
        self.metadata = metadata
        self.metadata_path = metadata_path
        self.timeline = timeline
        self.ended = False

    def files(self) -> List[str]:
        extension = ".txt" if self.metadata["packet_mode"] else ".bin"
        return run_files(self.folder, self.tag, self.before, extension)

    def relative(self, files: List[str]) -> List[str]:
        return [os.path.relpath(f, self.folder).replace(os.sep, "/") for f in files]


class Module:
    """One module: a command connection and a data connection.

        with Module("192.168.1.10") as m:
            print(m.identity)
            m.configure(channels=8, rate=1000)
            m.start_logging("/data/run1")
            for chunk in m.chunks():          # scans x channels, as they arrive
                print(chunk.first_scan, chunk.host_time, chunk.shape)
            m.stop_logging()

    address is a dotted IPv4 address or a host name; connect_timeout the seconds each
    connection may take to open. The defaults are those of orvane-log. Leaving the block
    stops logging when it runs and removes both connections. The library allows one command
    at a time per connection and adds or removes connections only while nothing else runs;
    use one Module from one thread (count and clear_count may be read from any thread).
    """

    def __init__(self, address: str, command_port: int = COMMAND_PORT,
                 data_port: int = DATA_PORT,
                 connect_timeout: float = DEFAULT_CONNECT_TIMEOUT) -> None:
        self.address = address
        self.command_port = command_port
        self.data_port = data_port
        self.connect_timeout = connect_timeout
        self.cmd = -1
        self.data = -1
        self._dotted = address
        self._lib = _library.load()
        self._settings: Optional[Dict[str, int]] = None
        self._run: Optional[_Run] = None
        self._count = _Count()
        self._tap: Optional[TapReader] = None

    # -- connections --------------------------------------------------------------------

    def connect(self) -> "Module":
        """Opens both connections (the command connection also reads the identity, which
        can take a second when the module does not answer it). Raises ConnectionFailed
        with the library's reason when a connection cannot be opened."""
        if self.cmd >= 0:
            return self
        if not 0 < self.connect_timeout <= 3600:
            raise ValueError("connect_timeout must be more than 0 and at most 3600 s, not %r"
                             % (self.connect_timeout,))
        for name, port in (("command_port", self.command_port), ("data_port", self.data_port)):
            _check_limit(name, port, "port")
        self._dotted = _dotted(self.address)
        # The limit goes with these two connections only: other threads' connects keep theirs.
        limit = max(1, int(self.connect_timeout * 1000))
        address = _text(self._dotted)
        cmd = self._lib.AddCmdClientWithin(address, self.command_port, limit)
        if cmd < 0:
            raise _library.failure(ConnectionFailed, "cannot open the command connection to "
                                   "%s:%d" % (self.address, self.command_port))
        data = self._lib.AddDataClientWithin(address, self.data_port, limit)
        if data < 0:
            error = _library.failure(ConnectionFailed, "cannot open the data connection to "
                                     "%s:%d" % (self.address, self.data_port))
            self._lib.RemoveCmdClient(cmd)
            raise error
        self.cmd, self.data = cmd, data
        return self

    def close(self) -> None:
        """Stops logging if it runs and removes both connections. Safe to call twice."""
        if self.cmd < 0:
            return
        try:
            if self._run is not None and not self._run.ended:
                self.stop_logging()
        finally:
            self._lib.RemoveDataClient(self.data)
            self._lib.RemoveCmdClient(self.cmd)
            self.cmd = self.data = -1

    def __enter__(self) -> "Module":
        return self.connect()

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "connected" if self.cmd >= 0 else "not connected"
        return "Module(%r, %d, %d: %s)" % (self.address, self.command_port, self.data_port,
                                           state)

    def _need(self) -> None:
        if self.cmd < 0:
            raise ConnectionFailed("the module at %s is not connected: use connect() or "
                                   "'with Module(...)'" % self.address)

    # -- the module ---------------------------------------------------------------------

    @property
    def identity(self) -> Optional[Identity]:
        """The module's Identity, or None when its identity reply did not come."""
        self._need()
        entry = _library.command_entry(self.cmd)
        if not entry:
            return None
        head = _CommandEntryHead.from_address(entry)
        name = head.moduleName.decode(errors="replace")
        if head.moduleId == 0 and not name:
            return None
        return Identity(int(head.moduleId), name)

    def configure(self, channels: int = DEFAULT_CHANNELS, rate: int = DEFAULT_RATE,
                  gain: int = 0, trigger: int = 0, target: int = 0, scan_mode: int = 0,
                  acq_mode: int = 0) -> None:
        """Sends the scan settings: channels per scan, rate in scans per second, the gain,
        trigger, scan and acquisition mode codes (trigger 8 is packet mode), and the target
        in samples (0: none; the acquisition then ends by itself). Takes at least 0.3 s.
        Raises CommandFailed with the library's reason when the module does not take them."""
        self._need()
        _check_limit("channels", channels, "channels")
        _check_limit("rate", rate, "rate")
        _check_integer("target", target, 0, 2**32 - 1)
        for name, value in (("gain", gain), ("trigger", trigger), ("scan_mode", scan_mode)):
            _check_limit(name, value, "code")
        _check_integer("acq_mode", acq_mode, -32768, 32767)
        if not self._lib.SetScanParam(self.cmd, channels, gain, trigger, rate, target,
                                      scan_mode, acq_mode):
            raise _library.failure(CommandFailed, "the module at %s did not take the scan "
                                   "settings" % self.address)
        self._settings = {"channels": channels, "rate": rate, "gain": gain,
                          "trigger": trigger, "target": target, "scan_mode": scan_mode,
                          "acq_mode": acq_mode}

    def scan_settings(self) -> ScanSettings:
        """Reads the scan settings back from the module: a ScanSettings."""
        self._need()
        values = [ctypes.c_int16(), ctypes.c_int16(), ctypes.c_int16(), ctypes.c_int32(),
                  ctypes.c_uint32(), ctypes.c_int16(), ctypes.c_int16()]
        if not self._lib.GetScanParam(self.cmd, *[ctypes.byref(v) for v in values]):
            raise _library.failure(CommandFailed, "the module at %s did not report its scan "
                                   "settings" % self.address)
        chans, gain, trig, rate, target, scan, acq = (int(v.value) for v in values)
        return ScanSettings(chans, gain, trig, rate, target, scan, acq)

    def analog_inputs(self) -> List[float]:
        """The eight analog inputs, as the module reports them."""
        self._need()
        values = (ctypes.c_float * 8)()
        if not self._lib.ReadAI(self.cmd, values):
            raise _library.failure(CommandFailed, "the module at %s did not report its analog "
                                   "inputs" % self.address)
        return [float(v) for v in values]

    # -- logging ------------------------------------------------------------------------

    def start_logging(self, folder: Union[str, "os.PathLike[str]"],
                      file_minutes: int = DEFAULT_FILE_MINUTES,
                      folder_mode: int = DEFAULT_FOLDER_MODE, start_scan: bool = True,
                      ring_samples: int = 0,
                      calibration: Optional[Calibration] = None) -> str:
        """Logs the module's stream into folder (made when missing) in files of file_minutes
        minutes, then (unless start_scan is False) starts the module's scan. folder_mode
        chooses the sub-folders: 0 none, 1 by minute, 2 hour, 3 day, 4 month, 6 weekday.
        ring_samples sizes the library's ring of the newest samples that read() takes from:
        0 for its default (4 s of the stream, at least 65536 samples), else 1 to 2**26.
        calibration gives the channels' scales (name, unit, factor and offset or range), as
        the path of a calibration file ("orvane-calibration/1") or its list of "channels":
        they are recorded in the run's metadata, as orvane-log run --calibration records
        them, for read(scaled=True), read_samples(scaled=True), dump, plot and export.
        The scan settings are those of the last configure(); without one, orvane-log's
        defaults are sent first. Writes the run's metadata file, as orvane-log does, and
        returns its path. Raises LoggingError with the reason when logging cannot start."""
        self._need()
        if self._run is not None and not self._run.ended:
            raise LoggingError("logging already runs on the module at %s: stop_logging() "
                               "first" % self.address)
        root = os.path.abspath(os.fspath(folder))
        if len(os.fsencode(root)) > MAX_FOLDER_LENGTH:
            raise LoggingError("the folder %s is longer than %d characters" %
                               (root, MAX_FOLDER_LENGTH))
        try:
            os.makedirs(root, exist_ok=True)
        except OSError as error:
            raise LoggingError("cannot make the folder %s: %s" % (root, error)) from None
        _check_integer("ring_samples", ring_samples, 0, 2**26)
        if self._settings is None:
            self.configure()
        assert self._settings is not None
        scales = self._scales_of(calibration, self._settings["channels"])
        if not self._lib.SetSampleTapSize(self.data, ring_samples):
            raise _library.failure(LoggingError, "cannot size the ring of live samples")
        if not self._lib.SetlogfolderConfig(self.cmd, 0, folder_mode):
            raise _library.failure(LoggingError, "cannot set the folder mode")
        tag = file_tag(self._dotted)
        before = set(run_files(root, tag, set())) | set(run_files(root, tag, set(), ".txt"))
        if self._lib.StartLogger(self.cmd, self.data, _text(root), file_minutes) != 1:
            raise _library.failure(LoggingError, "the library refused to log to %s" % root)
        origin = time.monotonic()
        self._count = _Count()
        self._tap = TapReader(self._lib, self.data, self._settings["channels"])
        start = time.time()
        metadata = start_metadata(self._library_version(), self._dotted, self._identity_json(),
                                  self._settings, folder_mode, file_minutes, start)
        path = new_metadata_path(root, start)
        if scales:
            metadata["channel_scales"] = scales
            metadata["format_version"] = SCALES_FORMAT_VERSION
        # The timeline counts samples: a run in packet mode has none.
        timeline = None if metadata["packet_mode"] else TimelineRecorder(self._lib, self.data,
                                                                         origin)
        self._run = _Run(root, tag, before, metadata, path, timeline)
        write_metadata(path, metadata)
        if timeline is not None:
            timeline.start()
        if start_scan:
            if timeline is not None:
                timeline.scan_started()
            self._lib.StartQuelmScan(self.cmd)
        return path

    @staticmethod
    def _scales_of(calibration: Optional[Calibration], channels: int) -> List[Scale]:
        """The scales a calibration gives, checked against the channels configured."""
        if calibration is None:
            return []
        try:
            if isinstance(calibration, (list, tuple)):
                scales = scales_from_list(list(calibration), "start_logging(calibration=...)")
            else:
                scales = read_calibration(calibration)
        except CalibrationError as error:
            raise LoggingError(str(error)) from None
        for scale in scales:
            if scale["channel"] >= channels:
                raise LoggingError("the calibration gives a scale for channel %d, but the run "
                                   "has %d channel%s (0 to %d)" % (
                                       scale["channel"], channels,
                                       "" if channels == 1 else "s", channels - 1))
        return scales

    def stop_logging(self) -> None:
        """Stops the module's scan and the acquisition; the files are closed on return and
        the run's metadata says what they hold."""
        self._need()
        received, running = self._received()
        ended_by_itself = not running
        if self._lib.StopLogger(self.cmd, self.data) != 1:
            raise _library.failure(LoggingError, "the data connection to %s is gone" %
                                   self.address)
        run = self._run
        if run is None or run.ended:
            return
        run.ended = True
        files = run.files()
        target = self._settings["target"] if self._settings else 0
        writer_code, writer_reason = self.writer_error()
        if writer_code:
            reason = "disk full" if writer_code == ORVANE_ERROR_DISK_FULL else \
                "the files take no more data"
        elif not ended_by_itself:
            reason = "stopped by the host"
        elif target and received >= target:
            reason = "target reached"
        else:
            reason = "the module stopped sending"
        end_metadata(run.metadata, run.relative(files), [_size(f) for f in files],
                     self.count, reason, time.time())
        if run.timeline is not None:
            run.metadata["timeline"] = run.timeline.finish()
            run.metadata["scan_start"] = run.timeline.scan_start
        write_metadata(run.metadata_path, run.metadata)

    def writer_error(self) -> Tuple[int, str]:
        """Why the library's writer stopped writing, as (code, reason): (0, "") while it
        writes; (ORVANE_ERROR_DISK_FULL, "disk full: sample file ...: No space left on device
        (28)") when the disk filled, after which the acquisition ends by itself and the files
        hold what fitted, in whole scans."""
        self._need()
        text = ctypes.create_string_buffer(512)
        code = self._lib.GetWriterError(self.data, text, len(text))
        if code < 0:
            raise _library.failure(ConnectionFailed, "the data connection to %s is gone" %
                                   self.address)
        return code, text.value.decode(errors="replace")

    def module_count(self) -> int:
        """The module's own count: the samples (packets in packet mode) it acquired in its
        current or last scan, as a 32-bit count. Raises CommandFailed when it does not
        answer."""
        self._need()
        count = ctypes.c_uint32()
        if not self._lib.GetTotalReadCnt(self.cmd, ctypes.byref(count)):
            raise _library.failure(CommandFailed, "the module at %s did not report its count" %
                                   self.address)
        return count.value

    def loss(self) -> Loss:
        """The Loss of the scan once it has stopped: the module's count against the count
        received (for runs of fewer than 2**32 samples, the width of both counts). lost is
        None where it cannot be measured; a count read while the scan runs would take data
        on its way for lost, so call this after stop_logging()."""
        self._need()
        logged = self._received()[0]
        try:
            acquired = self.module_count()
        except CommandFailed:
            return Loss(None, logged, None)
        return Loss(acquired, logged, acquired - logged if acquired >= logged else None)

    def writer_health(self) -> WriterHealth:
        """The library's writer for this module: a WriterHealth."""
        self._need()
        queued, size, slowest = ctypes.c_uint32(), ctypes.c_uint32(), ctypes.c_double()
        state = self._lib.GetWriterHealth(self.data, ctypes.byref(queued), ctypes.byref(size),
                                          ctypes.byref(slowest))
        if state < 0:
            raise _library.failure(ConnectionFailed, "the data connection to %s is not open" %
                                   self.address)
        return WriterHealth(queued.value, size.value, slowest.value, state == 1)

    @property
    def metadata_path(self) -> Optional[str]:
        """The metadata file of the last run that start_logging began, or None."""
        return self._run.metadata_path if self._run else None

    def read(self, max_scans: Optional[int] = None, timeout: float = 1.0,
             volts: Volts = None, scaled: bool = False) -> Chunk:
        """Whole scans that arrived since the last read, during a run or after it, from the
        library's ring of the newest samples (no disk in between, whatever the files do): a
        Chunk, an array of shape (scans, channels) of int16 codes, or of volts with volts=R
        (for -R..R) or volts=(low, high), that also gives first_sample, first_scan,
        skipped, host_time and acquisition (see Chunk). With scaled=True, float64 values in
        each channel's unit by the scales the run records (start_logging(calibration=...)),
        the values orvane-log dump --scaled gives for its files; a channel without a scale
        keeps its codes.

        With max_scans, waits until that many scans have come, the acquisition has ended
        or timeout seconds have passed, and returns at most that many; without, returns
        what has come, waiting up to timeout for the first scan. Returns a (0, channels)
        chunk when none came. The ring holds the newest few seconds: a reader that falls
        behind by more loses the oldest scans, and the next chunk's skipped says how many
        samples."""
        run = self._run
        if run is None or self._tap is None:
            raise LoggingError("nothing to read: start_logging() first")
        if run.metadata["packet_mode"]:
            raise LoggingError("the run is in packet mode: its data is the module's text, "
                               "not samples")
        if max_scans is not None:
            _check_integer("max_scans", max_scans, 0, 2**62)
        scales = None
        if scaled:
            if volts is not None:
                raise ValueError("volts and scaled both give the values' scale; give one")
            scales = run.metadata.get("channel_scales")
            if not scales:
                raise LoggingError("the run records no scales for its channels: "
                                   "start_logging(calibration=...) gives them")
        return self._tap.read(max_scans, timeout, volts, scales)

    def chunks(self, max_scans: Optional[int] = None, timeout: float = 1.0,
               volts: Volts = None, scaled: bool = False) -> Iterator[Chunk]:
        """The run's chunks as they arrive (see read), until the acquisition has ended and
        all of it has been read; chunks without scans (a timeout) are not given."""
        while True:
            chunk = self.read(max_scans, timeout, volts, scaled)
            if chunk.shape[0] > 0:
                yield chunk
            elif self._tap is not None and self._tap.ended:
                return

    def _received(self) -> Tuple[int, bool]:
        count = ctypes.c_uint32()
        state = self._lib.GetTCPReceivedCnt(self.data, ctypes.byref(count))
        if state < 0:
            raise _library.failure(ConnectionFailed, "the data connection to %s is not open" %
                                   self.address)
        return self._count.update(int(count.value)), state == 1

    @property
    def count(self) -> int:
        """Samples received since logging started or the count was cleared (packets in
        packet mode), as a 64-bit count."""
        self._need()
        return self._received()[0]

    @property
    def running(self) -> bool:
        """Whether the acquisition runs (it ends by itself at the target, at the end of the
        stream or after a time without data)."""
        self._need()
        return self._received()[1]

    def clear_count(self) -> None:
        """Sets the count to 0; a target is then counted again from there."""
        self._need()
        self._lib.ClearCnt(self.data)
        self._count = _Count()

    def wait_for_count(self, count: int, timeout: float = 60.0) -> int:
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

    def _library_version(self) -> str:
        return str(self._lib.GetOrvaneLoggerVersion().decode())

    def _identity_json(self) -> Optional[Dict[str, Any]]:
        identity = self.identity
        return None if identity is None else {"id": identity.module_id, "name": identity.name}


def _size(path: str) -> int:
    try:
        return os.path.getsize(path)
    except OSError:
        return 0

