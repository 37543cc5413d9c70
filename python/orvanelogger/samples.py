"""Reading sample files into an array shaped scans by channels.

A run of the command-line host leaves a metadata file "orvane-run-*.json" beside its files,
which gives the channel count, the module's address (whose tag begins every file name) and
the files in written order; without one, the files' names (which carry their time) give the
order and the caller gives the channels.

Every file is shaped into scans on its own: the logger begins each file with a whole scan,
and a file that ends inside a scan (the last one of an acquisition) loses only its own
unfinished scan, with a warning that names it, never shifting the rows of the files after it.
"""

import glob
import json
import math
import os
import re
import warnings
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union, cast

import numpy
import numpy.typing

from .errors import SampleFileError
from .scales import apply_scales

Source = Union[str, "os.PathLike[str]", Sequence[Union[str, "os.PathLike[str]"]]]

METADATA_PATTERN = "orvane-run-*.json"
METADATA_FORMAT = "orvane-run/1"

# tag_YYYY_MM_DD_hh_mm_ss.bin, or with "_N" after the time for the N-th file of a second.
_SAMPLE_NAME = re.compile(r"^(?P<tag>.+)_(?P<time>\d{4}(?:_\d{2}){5})(?:_(?P<suffix>\d{1,9}))?"
                          r"\.(?P<ext>bin|txt)$")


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


def _name_key(path: str) -> Optional[Tuple[str, Tuple[int, ...], int]]:
    """(tag, time fields, suffix) of a sample file's name, or None for another name."""
    match = _SAMPLE_NAME.match(os.path.basename(path))
    if match is None:
        return None
    time = tuple(int(part) for part in match.group("time").split("_"))
    return match.group("tag"), time, int(match.group("suffix") or 0)


def _written_order(files: List[str]) -> List[str]:
    """Files sorted as written: by tag, then the time and number in their names (numeric,
    so "_10" follows "_2"); names of another form last, by name."""
    def key(path: str) -> Tuple[int, str, Tuple[int, ...], int, str, str]:
        name = _name_key(path)
        if name is None:
            return (1, "", (), 0, os.path.basename(path), path)
        return (0, name[0], name[1], name[2], "", path)
    return sorted(files, key=key)


def _metadata_field_error(meta_path: str, text: str) -> SampleFileError:
    return SampleFileError("the run metadata %s is malformed: %s" % (meta_path, text))


def _listed_files(meta_path: str, meta: Dict[str, Any], folder: str) -> List[str]:
    if "files" not in meta:
        return []
    files = meta["files"]
    if not isinstance(files, list):
        raise _metadata_field_error(meta_path, "files must be a list of paths relative to the "
                                    "run folder, not %r" % (files,))
    root = os.path.normcase(os.path.realpath(folder))
    listed: List[str] = []
    for index, name in enumerate(files):
        if not isinstance(name, str) or not name:
            raise _metadata_field_error(meta_path, "files[%d] must be a path relative to the "
                                        "run folder, not %r" % (index, name))
        if os.path.isabs(name) or os.path.splitdrive(name)[0] or name.startswith(("/", "\\")):
            raise _metadata_field_error(meta_path, "files[%d] %r is an absolute path; the files "
                                        "of a run are named relative to its folder" %
                                        (index, name))
        path = os.path.join(folder, name)
        inside = os.path.normcase(os.path.realpath(path))
        if os.path.commonpath([root, inside]) != root:
            raise _metadata_field_error(meta_path, "files[%d] %r lies outside the run folder %s"
                                        % (index, name, folder))
        listed.append(path)
    return listed


def _metadata_channels(meta_path: str, meta: Dict[str, Any]) -> Optional[int]:
    if "channels" not in meta:
        return None
    channels = meta["channels"]
    valid = (isinstance(channels, int) and not isinstance(channels, bool) and channels >= 1)
    if not valid:
        shown = "NaN" if isinstance(channels, float) and math.isnan(channels) else repr(channels)
        raise _metadata_field_error(meta_path, "channels must be a positive whole number, not %s"
                                    % shown)
    return cast(int, channels)


def _run_tag(meta_path: str, meta: Dict[str, Any]) -> Optional[str]:
    address = meta.get("address")
    if address is None:
        return None
    if not isinstance(address, str):
        raise _metadata_field_error(meta_path, "address must be a text, not %r" % (address,))
    return address.replace(".", "_")


def _files_of_run(meta_path: str, meta: Dict[str, Any]) -> Tuple[List[str], Optional[int]]:
    if meta.get("packet_mode"):
        raise SampleFileError("the run of %s was logged in packet mode: its files hold the "
                              "module's text, not samples" % meta_path)
    folder = os.path.dirname(os.path.abspath(meta_path))
    listed = _listed_files(meta_path, meta, folder)
    channels = _metadata_channels(meta_path, meta)
    missing = [f for f in listed if not os.path.isfile(f)]
    if missing:
        raise SampleFileError("files of the run of %s are missing: %s" %
                              (meta_path, ", ".join(missing)))
    # The metadata is rewritten as files appear: a host that was killed may have written
    # files that it does not list yet. Every sample file of the run's tag below its folder
    # belongs to it; those not listed follow the listed ones, in written order.
    tag = _run_tag(meta_path, meta)
    if tag is None:
        tags = {key[0] for key in map(_name_key, listed) if key is not None}
        tag = tags.pop() if len(tags) == 1 else None
    if tag is not None:
        known = {os.path.normcase(os.path.realpath(f)) for f in listed}
        unlisted = [f for f in _sample_files_below(folder)
                    if (_name_key(f) or ("",))[0] == tag and
                    os.path.normcase(os.path.realpath(f)) not in known]
        if unlisted:
            warnings.warn("%s does not list %d sample file(s) of the run, read after the listed "
                          "ones: %s" % (meta_path, len(unlisted),
                                        ", ".join(os.path.relpath(f, folder) for f in unlisted)),
                          stacklevel=4)
            listed += unlisted
    return listed, channels


def _sample_files_below(folder: str) -> List[str]:
    files: List[str] = []
    for root, _, names in os.walk(folder):
        files.extend(os.path.join(root, n) for n in names if n.endswith(".bin"))
    return _written_order(files)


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


def _metadata_of(source: Source) -> Optional[Tuple[str, Dict[str, Any]]]:
    """(path, metadata) of the one run that source names, or None for sample files."""
    if isinstance(source, (list, tuple)):
        return None
    path = os.fspath(cast("Union[str, os.PathLike[str]]", source))
    if os.path.isdir(path):
        metas = sorted(glob.glob(os.path.join(glob.escape(path), METADATA_PATTERN)))
        path = metas[0] if len(metas) == 1 else ""
    if not path.endswith(".json") or not os.path.isfile(path):
        return None
    return path, read_metadata(path)


def channel_scales(source: Source) -> List[Dict[str, Any]]:
    """The scale the run recorded for each of its channels, one dict per channel in order:
    "channel", "name" ("ch0" when it has none), "unit" ("code" for a channel without a
    scale), "factor" and "offset" (value = code x factor + offset), "codes" ("signed" or
    "unsigned"), "source" (where the scale was given; "" without one), "scaled" (False for
    a channel without a scale)."""
    found = _metadata_of(source)
    if found is None:
        raise SampleFileError("%s names no run (no orvane-run-*.json): its scales are unknown"
                              % (source,))
    path, meta = found
    channels = _metadata_channels(path, meta) or 0
    recorded = meta.get("channel_scales") or []
    if not isinstance(recorded, list):
        raise _metadata_field_error(path, "channel_scales must be a list, not %r" % (recorded,))
    by_channel = {}
    for index, entry in enumerate(recorded):
        valid = (isinstance(entry, dict) and isinstance(entry.get("channel"), int) and
                 0 <= entry["channel"] < channels and
                 all(isinstance(entry.get(k), (int, float)) for k in ("factor", "offset")))
        if not valid:
            raise _metadata_field_error(path, "channel_scales[%d] is not a scale of one of its "
                                        "%d channels: %r" % (index, channels, entry))
        by_channel[entry["channel"]] = entry
    scales = []
    for channel in range(channels):
        entry = by_channel.get(channel, {})
        scales.append({"channel": channel, "scaled": bool(entry),
                       "name": entry.get("name") or "ch%d" % channel,
                       "unit": entry.get("unit", "code"), "factor": entry.get("factor", 1.0),
                       "offset": entry.get("offset", 0.0),
                       "codes": entry.get("codes", "signed"), "source": entry.get("source", "")})
    return scales


def read_values(source: Source) -> numpy.typing.NDArray[numpy.float64]:
    """The run's samples in each channel's unit, by the scales its metadata records
    (channel_scales gives the names and units): float64, scans by channels. A channel
    without a scale keeps its codes."""
    return apply_scales(read_samples(source), channel_scales(source))


def read_samples(source: Source, channels: Optional[int] = None,
                 dtype: str = "<i2", scaled: bool = False) -> numpy.typing.NDArray[Any]:
    """Reads sample files into a numpy array of shape (scans, channels).

    source: see find_run. channels: the channel count; needed unless a run metadata file
    gives it (when both are there they must agree). dtype: how the two bytes of a sample
    are read, little-endian signed by default ("<u2" for unsigned). Each file is shaped into
    scans on its own; the samples of an incomplete scan at the end of a file are left out
    with a warning that names the file.

    scaled=True gives each channel in its unit by the scales the run's metadata records
    (float64, the values orvane-log dump --scaled shows; a channel without a scale keeps
    its codes); a SampleFileError when the run records none. read_values does the same for
    a run without scales, as codes."""
    if scaled:
        if dtype != "<i2":
            raise SampleFileError("scaled=True reads the codes as each channel's scale says: "
                                  "leave dtype out")
        scales = channel_scales(source)
        if not any(s["scaled"] for s in scales):
            raise SampleFileError("%s: the run records no scales for its channels (orvane-log "
                                  "run --calibration FILE, or start_logging(calibration=...))"
                                  % (source,))
        return apply_scales(read_samples(source, channels), scales)
    files, known = find_run(source)
    if channels is None:
        channels = known
    if channels is None:
        raise SampleFileError("the channel count of %s is unknown (no run metadata file): "
                              "pass channels=" % (source,))
    if known is not None and channels != known:
        raise SampleFileError("channels=%d, but the run was logged with %d" % (channels, known))
    if not isinstance(channels, int) or isinstance(channels, bool) or channels < 1:
        raise SampleFileError("channels must be a positive integer, not %r" % (channels,))

    data = bytearray()
    scans = 0
    for f in files:
        if f.endswith(".txt"):
            raise SampleFileError("%s is a packet-mode file: text, not samples" % f)
        with open(f, "rb") as stream:
            chunk = stream.read()
        if len(chunk) % 2:
            raise SampleFileError("%s holds %d bytes: not whole 16-bit samples" % (f, len(chunk)))
        whole, rest = divmod(len(chunk) // 2, channels)
        if rest:
            warnings.warn("%s ends inside a scan: %d samples of an incomplete last scan left "
                          "out" % (f, rest), stacklevel=2)
        data += chunk[: whole * channels * 2]
        scans += whole
    return _shape(data, scans, channels, dtype)
def _shape(data: bytearray, scans: int, channels: int, dtype: str) -> numpy.typing.NDArray[Any]:
    return numpy.frombuffer(bytes(data), dtype=numpy.dtype(dtype)).reshape(scans, channels)
