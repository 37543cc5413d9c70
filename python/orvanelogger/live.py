"""The samples of a run while it goes on, read from the files being written: the library
writes a file's data out once it is about a second old, so what a read returns is about a
second behind the module. Every file after the first begins with a whole scan, so the files
read one after the other are the stream as it arrived."""

import os
from typing import List, Optional, Set, Tuple

import numpy
import numpy.typing

Samples = numpy.typing.NDArray[numpy.int16]


def file_tag(address: str) -> str:
    """The tag that begins the names of a module's files: its dotted address with "_"."""
    parts = (address.split(".") + ["", "", "", ""])[:4]
    return "_".join(parts)


def run_files(folder: str, tag: str, before: Set[str], extension: str = ".bin") -> List[str]:
    """The module's sample files below folder (".txt" files in packet mode) that are not in
    `before`, in written order: a file's name is its module's tag and its time."""
    prefix = tag + "_"
    found: List[str] = []
    for root, _, names in os.walk(folder):
        found.extend(os.path.join(root, n) for n in names
                     if n.startswith(prefix) and n.endswith(extension))
    return sorted((f for f in found if f not in before), key=lambda f: (os.path.basename(f), f))


class FileFollower:
    """Reads a run's sample files as they grow, returning whole scans."""

    def __init__(self, folder: str, tag: str, before: Set[str], channels: int) -> None:
        self.folder = folder
        self.tag = tag
        self.before = before
        self.channels = channels
        self._files: List[str] = []
        self._index = 0     # the file being read
        self._offset = 0    # bytes of it already taken
        self._pending = bytearray()  # read, but not yet a whole scan

    @property
    def files(self) -> List[str]:
        """The run's files found so far, in written order."""
        return list(self._files)

    def read(self, max_scans: Optional[int] = None) -> Samples:
        """The whole scans that arrived since the last read (at most max_scans), as an
        array of shape (scans, channels); (0, channels) when none."""
        scan_bytes = 2 * self.channels
        want = None if max_scans is None else max_scans * scan_bytes - len(self._pending)
        self._pending += self._take(want)
        scans = len(self._pending) // scan_bytes
        if max_scans is not None:
            scans = min(scans, max_scans)
        data = bytes(self._pending[:scans * scan_bytes])
        del self._pending[:scans * scan_bytes]
        return numpy.frombuffer(data, dtype="<i2").reshape(scans, self.channels)

    def _take(self, limit: Optional[int]) -> bytes:
        """New bytes of the files in written order, at most `limit`. A file is left for
        the next one only once a later file exists: the library closes a file before it
        opens the next."""
        self._files = run_files(self.folder, self.tag, self.before)
        taken = bytearray()
        while self._index < len(self._files) and (limit is None or len(taken) < limit):
            chunk, at_end = self._read_current(None if limit is None else limit - len(taken))
            taken += chunk
            if not at_end or self._index == len(self._files) - 1:
                break
            self._index += 1
            self._offset = 0
        return bytes(taken)

    def _read_current(self, limit: Optional[int]) -> Tuple[bytes, bool]:
        try:
            with open(self._files[self._index], "rb") as f:
                f.seek(self._offset)
                chunk = f.read() if limit is None else f.read(limit)
                at_end = f.read(1) == b""
        except OSError:
            return b"", True
        self._offset += len(chunk)
        return chunk, at_end
