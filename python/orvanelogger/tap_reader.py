"""Live samples from the library's ring of each acquisition's newest samples: chunks of
whole scans, each with the index of its first sample (so that a gap shows) and the host
time at which its last sample arrived, read while the acquisition runs and whatever its
files do. The ring holds the newest few seconds; a reader that falls behind by more loses
the oldest samples, and the next chunk says how many (`skipped`)."""

import ctypes
import time
from typing import Any, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

from . import _library
from .errors import ConnectionFailed
from .scales import Scale, apply_scales

# How many samples one call of the library takes at most.
_BITE = 1 << 20
# The library waits at most this long in one call.
_LONGEST_WAIT_MS = 60000

Volts = Union[None, float, Tuple[float, float], Sequence[float]]


class Chunk(numpy.ndarray):  # type: ignore[type-arg]
    """Whole scans of an acquisition: an array of shape (scans, channels), int16 codes, float
    volts, or float values in each channel's unit by the run's scales, that also says where it lies in the stream:

    first_sample  the stream index of its first sample (sample k is channel k % channels;
                  0 is the first sample of the acquisition)
    first_scan    first_sample // channels
    skipped       samples lost right before this chunk: the reader fell behind the ring by
                  that many (a lost part of a scan counts too), 0 when none
    host_time     when its last sample arrived on the host, seconds since 1970-01-01 UTC
                  (None when it has no sample); estimated from the newest arrival at the
                  acquisition's rate when that sample was not the newest
    acquisition   the library's number of the acquisition (new with every start_logging)
    sequence      the frame's number in an HTTP stream (tap()), from 0; None elsewhere
    """

    first_sample: int
    first_scan: int
    skipped: int
    host_time: Optional[float]
    acquisition: int
    sequence: Optional[int]

    def __array_finalize__(self, source: Any) -> None:
        self.first_sample = getattr(source, "first_sample", 0)
        self.first_scan = getattr(source, "first_scan", 0)
        self.skipped = getattr(source, "skipped", 0)
        self.host_time = getattr(source, "host_time", None)
        self.acquisition = getattr(source, "acquisition", 0)
        self.sequence = getattr(source, "sequence", None)

    @property
    def gap(self) -> bool:
        """Samples were lost right before this chunk."""
        return self.skipped > 0


def scale_of(volts: Volts) -> Optional[Tuple[float, float]]:
    """(volts per code, offset) of a range: a number R for -R..R, or (low, high); as the
    command-line host maps codes (65536 equal steps from the low end, signed codes)."""
    if volts is None:
        return None
    if isinstance(volts, (int, float)) and not isinstance(volts, bool):
        low, high = -float(volts), float(volts)
    else:
        values = [float(v) for v in volts]
        if len(values) != 2:
            raise ValueError("volts is a range R (for -R..R) or (low, high), not %r" % (volts,))
        low, high = values
    if not high > low:
        raise ValueError("the volts range must rise: %r" % (volts,))
    per_code = (high - low) / 65536.0
    return per_code, low + 32768.0 * per_code


def make_chunk(codes: "numpy.typing.NDArray[numpy.int16]", volts: Volts, first_sample: int,
               skipped: int, host_time: Optional[float], acquisition: int,
               sequence: Optional[int] = None,
               scales: Optional[Sequence[Scale]] = None) -> Chunk:
    """A Chunk of the codes (scans x channels), in volts when a range is given, or in each
    channel's unit by `scales` (as a run's metadata records them)."""
    scale = scale_of(volts)
    values: "numpy.typing.NDArray[Any]"
    if scales is not None:
        values = apply_scales(codes, scales)
    else:
        values = codes.copy() if scale is None else codes * scale[0] + scale[1]
    chunk: Chunk = values.view(Chunk)
    chunk.first_sample = first_sample
    chunk.first_scan = first_sample // max(codes.shape[1], 1)
    chunk.skipped = skipped
    chunk.host_time = host_time
    chunk.acquisition = acquisition
    chunk.sequence = sequence
    return chunk


class TapReader:
    """A cursor over one data connection's ring: reads whole scans in order from the first
    sample of the acquisition on, across acquisitions (a new one starts again at 0)."""

    def __init__(self, lib: Any, data: int, channels: int) -> None:
        self._lib = lib
        self._data = data
        self._channels = max(int(channels), 1)
        self._acquisition = 0
        self._next = 0                    # index of the next sample to take from the ring
        self._pending = numpy.empty(0, dtype=numpy.int16)  # taken, not yet a whole scan
        self._pending_first = 0           # index of _pending[0]
        self._skipped = 0                 # lost since the last chunk
        self._read = _library.STRUCTURES["OrvaneTapRead"]()
        self._buffer = numpy.empty(0, dtype=numpy.int16)

    @property
    def ended(self) -> bool:
        """The acquisition has ended and everything of it has been taken."""
        r = self._read
        return bool(r.running == 0 and self._next >= int(r.newestIndex))

    def _call(self, samples: int, wait_ms: int) -> int:
        if self._buffer.size < samples:
            self._buffer = numpy.empty(samples, dtype=numpy.int16)
        pointer = self._buffer.ctypes.data_as(ctypes.POINTER(ctypes.c_int16))
        n = int(self._lib.ReadSampleTap(self._data, self._next, pointer, samples, wait_ms,
                                        ctypes.byref(self._read)))
        if n < 0:
            raise _library.failure(ConnectionFailed, "cannot read the live samples")
        return n

    def _restart(self) -> None:
        self._acquisition = self._read.acquisition
        self._next = 0
        self._pending = numpy.empty(0, dtype=numpy.int16)
        self._pending_first = 0
        self._skipped = 0
        if self._read.channels:
            self._channels = int(self._read.channels)

    def pull(self, limit: Optional[int]) -> None:
        """Takes what the ring has from the cursor on, at most `limit` samples."""
        while limit is None or limit > 0:
            bite = _BITE if limit is None else min(limit, _BITE)
            n = self._call(bite, 0)
            if self._read.acquisition != self._acquisition:
                if self._read.acquisition == 0:
                    return  # no ring (yet)
                self._restart()
                continue  # read the new acquisition from its first sample
            self._take(n)
            if limit is not None:
                limit -= n
            if n < bite:
                return

    def _take(self, n: int) -> None:
        r = self._read
        got = self._buffer[:n]
        if r.skipped:
            # The ring lost samples before these: the scan that was begun is gone too.
            self._skipped += int(r.skipped) + self._pending.size
            self._pending = numpy.empty(0, dtype=numpy.int16)
            self._pending_first = int(r.firstIndex)
        elif self._pending.size == 0:
            self._pending_first = int(r.firstIndex)
        # Chunks begin on a scan: the part of a scan after a gap is lost as well.
        cut = (-self._pending_first) % self._channels if self._pending.size == 0 else 0
        cut = min(cut, n)
        self._skipped += cut
        self._pending_first += cut
        self._pending = numpy.concatenate([self._pending, got[cut:]])
        self._next = int(r.firstIndex) + n

    def wait(self, seconds: float) -> None:
        """Waits up to `seconds` for a sample beyond the cursor, or the acquisition's end."""
        wait_ms = max(0, min(int(seconds * 1000), _LONGEST_WAIT_MS))
        if wait_ms:
            self._call(0, wait_ms)

    def scans(self) -> int:
        return self._pending.size // self._channels

    def chunk(self, max_scans: Optional[int], volts: Volts,
              scales: Optional[Sequence[Scale]] = None) -> Chunk:
        """The whole scans taken so far (at most max_scans) as a Chunk."""
        scans = self.scans() if max_scans is None else min(self.scans(), max_scans)
        count = scans * self._channels
        codes = self._pending[:count].reshape(scans, self._channels)
        self._pending = self._pending[count:].copy()
        chunk = make_chunk(codes, volts, self._pending_first, self._skipped,
                           self._time_of(self._pending_first + count) if count else None,
                           self._acquisition, scales=scales)
        self._pending_first += count
        self._skipped = 0
        return chunk

    def _time_of(self, end: int) -> Optional[float]:
        """When sample end - 1 arrived: the newest arrival, less the time of the samples
        that came after it at the acquisition's rate."""
        r = self._read
        if not r.newestHostTimeNs:
            return None
        newest = float(r.newestHostTimeNs) / 1e9
        per_second = float(r.sampleRate) * self._channels
        if per_second <= 0 or end >= int(r.newestIndex):
            return newest
        return newest - float(int(r.newestIndex) - end) / per_second

    def read(self, max_scans: Optional[int], timeout: float, volts: Volts,
             scales: Optional[Sequence[Scale]] = None) -> Chunk:
        """Whole scans: with max_scans, waits until that many have come (or the acquisition
        ended, or timeout seconds passed) and gives at most that many; without, gives what
        has come, waiting up to timeout for the first scan."""
        scale_of(volts)  # a bad range is an error before anything is taken
        deadline = time.monotonic() + timeout
        while True:
            want = None if max_scans is None else max(max_scans * self._channels -
                                                     self._pending.size, 0)
            self.pull(want)
            have = self.scans()
            enough = have > 0 if max_scans is None else have >= max_scans
            left = deadline - time.monotonic()
            if enough or max_scans == 0 or self.ended or left <= 0:
                return self.chunk(max_scans, volts, scales)
            self.wait(left)


def newest(lib: Any, data: int) -> Any:
    """The ring's figures now (OrvaneTapRead), without taking samples; None on failure."""
    read = _library.STRUCTURES["OrvaneTapRead"]()
    if int(lib.ReadSampleTap(data, 0, None, 0, 0, ctypes.byref(read))) < 0:
        return None
    return read
