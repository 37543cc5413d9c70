"""The timeline of a run that Python logs: about once a second, the samples received so far
and when the newest of them arrived on the host, read from the library's ring by a thread
of its own while the run goes on. The run's metadata gets it at the end, with the scan's
start first and the count at the stop last, as orvane-log writes it (docs/run-metadata.md)."""

import threading
import time
from typing import Any, Dict, List, Optional

from . import tap_reader

# How often the thread takes a point.
INTERVAL = 1.0

Point = Dict[str, float]


def _point(samples: int, host_time: float, monotonic: float) -> Point:
    return {"samples": samples, "host_time": round(host_time, 6),
            "monotonic": round(max(monotonic, 0.0), 6)}


class TimelineRecorder:
    """Takes the points of one acquisition; `origin` is time.monotonic() at the start of
    logging, from which `monotonic` counts."""

    def __init__(self, lib: Any, data: int, origin: float) -> None:
        self._lib = lib
        self._data = data
        self._origin = origin
        self._points: List[Point] = []
        self._acquisition = 0
        self._stop = threading.Event()
        self._lock = threading.Lock()
        self._thread: Optional[threading.Thread] = None
        self.scan_start: Optional[Point] = None

    def start(self) -> None:
        first = tap_reader.newest(self._lib, self._data)
        self._acquisition = int(first.acquisition) if first is not None else 0
        self._thread = threading.Thread(target=self._run, name="orvane-timeline", daemon=True)
        self._thread.start()

    def scan_started(self) -> None:
        """The scan start was just sent: the timeline's first point, with no sample yet."""
        self.scan_start = {"host_time": round(time.time(), 6),
                           "monotonic": round(time.monotonic() - self._origin, 6)}

    def _take(self) -> bool:
        """Takes a point when a sample came since the last; False once the connection is
        gone (the thread then ends)."""
        read = tap_reader.newest(self._lib, self._data)
        if read is None:
            return False
        if read.acquisition != self._acquisition or not read.newestHostTimeNs:
            return True
        samples = int(read.newestIndex)
        arrived = read.newestHostTimeNs / 1e9
        # The monotonic clock at that arrival: now, less how long ago it was.
        now_wall, now_mono = time.time(), time.monotonic()
        monotonic = now_mono - self._origin - max(now_wall - arrived, 0.0)
        with self._lock:
            if not self._points or self._points[-1]["samples"] != samples:
                self._points.append(_point(samples, arrived, monotonic))
        return True

    def _run(self) -> None:
        while not self._stop.wait(INTERVAL) and self._take():
            pass

    def finish(self) -> List[Point]:
        """Stops the thread (after the acquisition has stopped); the whole timeline, the
        scan's start first and the last arrival last."""
        self._stop.set()
        if self._thread is not None:
            self._thread.join()
        self._take()
        with self._lock:
            points = list(self._points)
        if self.scan_start is not None:
            start = _point(0, self.scan_start["host_time"], self.scan_start["monotonic"])
            points.insert(0, start)
        return points
