"""Reading sample files into an array shaped scans by channels.

A run of the command-line host leaves a metadata file "orvane-run-*.json" beside its files,
which gives the channel count and the files in written order; without one, the files'
names (which carry their time) give the order and the caller gives the channels.
"""

import glob
import json
import os
import warnings
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union, cast

import numpy
import numpy.typing

from .errors import SampleFileError

Source = Union[str, "os.PathLike[str]", Sequence[Union[str, "os.PathLike[str]"]]]

METADATA_PATTERN = "orvane-run-*.json"
METADATA_FORMAT = "orvane-run/1"


def read_metadata(path: Union[str, "os.PathLike[str]"]) -> Dict[str, Any]:
    """The run metadata file as a dict; raises SampleFileError when it is not one."""
    try:
        with open(path, encoding="utf-8") as f:
            meta = json.load(f)
    except (OSError, ValueError) as error:
        raise SampleFileError("cannot read the run metadata %s: %s" % (path, error))
    if not isinstance(meta, dict) or meta.get("format") != METADATA_FORMAT:
        raise SampleFileError("%s is not a run metadata file (format %r)" %
                              (path, METADATA_FORMAT))
    return meta


def _files_of_run(meta_path: str, meta: Dict[str, Any]) -> Tuple[List[str], Optional[int]]:
    if meta.get("packet_mode"):
        raise SampleFileError("the run of %s was logged in packet mode: its files hold the "
                              "module's text, not samples" % meta_path)
    folder = os.path.dirname(os.path.abspath(meta_path))
    files = [os.path.join(folder, f) for f in meta.get("files", [])]
    missing = [f for f in files if not os.path.isfile(f)]
    if missing:
        raise SampleFileError("files of the run of %s are missing: %s" %
                              (meta_path, ", ".join(missing)))
    return files, meta.get("channels")


def _sample_files_below(folder: str) -> List[str]:
    files: List[str] = []
    for root, _, names in os.walk(folder):
        files.extend(os.path.join(root, n) for n in names if n.endswith(".bin"))
    # A file's name is its module's tag and its time: by name is written order.
    return sorted(files, key=lambda f: (os.path.basename(f), f))


def find_run(source: Source) -> Tuple[List[str], Optional[int]]:
    """The sample files of source in written order and the channel count when known:
    (files, channels or None). source is a sample file, a list of them, a run metadata
    file, or a folder (its one metadata file when it has one, else every .bin below it)."""
    if isinstance(source, (list, tuple)):
        files = [os.fspath(f) for f in source]
        for f in files:
            if not os.path.isfile(f):
                raise SampleFileError("no such sample file: %s" % f)
        return files, None
    source = os.fspath(cast("Union[str, os.PathLike[str]]", source))
    if os.path.isdir(source):
        metas = sorted(glob.glob(os.path.join(glob.escape(source), METADATA_PATTERN)))
        if len(metas) > 1:
            raise SampleFileError("%s holds %d runs (%s): pass the metadata file of one" %
                                  (source, len(metas), ", ".join(map(os.path.basename, metas))))
        if metas:
            return _files_of_run(metas[0], read_metadata(metas[0]))
        files = _sample_files_below(source)
        if not files:
            raise SampleFileError("no sample files (.bin) below %s" % source)
        return files, None
    if source.endswith(".json"):
        return _files_of_run(source, read_metadata(source))
    if not os.path.isfile(source):
        raise SampleFileError("no such sample file or folder: %s" % source)
    return [source], None


def read_samples(source: Source, channels: Optional[int] = None,
                 dtype: str = "<i2") -> numpy.typing.NDArray[Any]:
    """Reads sample files into a numpy array of shape (scans, channels).

    source: see find_run. channels: the channel count; needed unless a run metadata file
    gives it (when both are there they must agree). dtype: how the two bytes of a sample
    are read, little-endian signed by default ("<u2" for unsigned). Samples of an
    incomplete last scan are left out with a warning."""
    files, known = find_run(source)
    if channels is None:
        channels = known
    if channels is None:
        raise SampleFileError("the channel count of %s is unknown (no run metadata file): "
                              "pass channels=" % (source,))
    if known is not None and channels != known:
        raise SampleFileError("channels=%d, but the run was logged with %d" % (channels, known))
    if not isinstance(channels, int) or channels < 1:
        raise SampleFileError("channels must be a positive integer, not %r" % (channels,))

    data = bytearray()
    for f in files:
        if f.endswith(".txt"):
            raise SampleFileError("%s is a packet-mode file: text, not samples" % f)
        with open(f, "rb") as stream:
            chunk = stream.read()
        if len(chunk) % 2:
            raise SampleFileError("%s holds %d bytes: not whole 16-bit samples" % (f, len(chunk)))
        data += chunk
    samples = len(data) // 2
    scans, rest = divmod(samples, channels)
    if rest:
        warnings.warn("%d samples of an incomplete last scan left out" % rest, stacklevel=2)
    return _shape(data[: scans * channels * 2], scans, channels, dtype)


def _shape(data: bytearray, scans: int, channels: int, dtype: str) -> numpy.typing.NDArray[Any]:
    return numpy.frombuffer(bytes(data), dtype=numpy.dtype(dtype)).reshape(scans, channels)
