"""Reading a run of several modules on one timeline.

A run of several modules leaves "orvane-lab-*.json" in its folder: every module, its
folder and its own run metadata, with pairs of (samples received, host time) about once a
second and the markers. With those pairs each scan of each module gets a time on the
host's clock, the same clock for every module, so that their samples can be laid side by
side and their drift seen.
"""

import collections
import glob
import json
import os
from typing import Any, Dict, List, NamedTuple, Union

import numpy
import numpy.typing

from .errors import SampleFileError
from .samples import read_samples

LAB_PATTERN = "orvane-lab-*.json"
LAB_FORMAT = "orvane-lab/1"


class ModuleSamples(NamedTuple):
    """One module's part of a run: times (UTC seconds, one per scan, on the host's common
    clock), samples (scans by channels), its channel count and its asked rate."""

    times: "numpy.typing.NDArray[numpy.float64]"
    samples: "numpy.typing.NDArray[Any]"
    channels: int
    rate: float


def read_lab_metadata(source: Union[str, "os.PathLike[str]"]) -> Dict[str, Any]:
    """The metadata of a run of several modules, from its file or its folder, as a dict with
    the path of the file under "path"."""
    source = os.fspath(source)
    if os.path.isdir(source):
        found = sorted(glob.glob(os.path.join(glob.escape(source), LAB_PATTERN)))
        if len(found) != 1:
            raise SampleFileError("%s holds %d runs of several modules: pass the metadata file "
                                  "of one" % (source, len(found)) if found else
                                  "%s holds no run of several modules (%s)" % (source, LAB_PATTERN))
        source = found[0]
    try:
        with open(source, encoding="utf-8") as f:
            meta = json.load(f)
    except (OSError, ValueError) as error:
        raise SampleFileError("cannot read the run metadata %s: %s" % (source, error))
    if not isinstance(meta, dict) or meta.get("format") != LAB_FORMAT:
        raise SampleFileError("%s is not the metadata of a run of several modules (format %r)" %
                              (source, LAB_FORMAT))
    meta["path"] = os.path.abspath(source)
    return meta


def _clock_offset(meta: Dict[str, Any]) -> float:
    """UTC minus the monotonic clock, the median over every pair of the run: one offset for
    all modules, so that their times differ as the monotonic clock says."""
    offsets = sorted(p["host_time"] - p["monotonic"]
                     for m in meta["modules"] if m.get("run")
                     for p in m["run"].get("timeline", []))
    if not offsets:
        raise SampleFileError("%s has no timeline" % meta["path"])
    return float(offsets[len(offsets) // 2])


def scan_times(timeline: List[Dict[str, Any]], channels: int, scans: int,
               offset: float) -> "numpy.typing.NDArray[numpy.float64]":
    """The time of each scan: when the host had received the scan's last sample, by the
    pairs, as UTC seconds (monotonic + offset). A count that stood still keeps the last time
    it was seen at, which is when more began to arrive."""
    xs: List[float] = []
    ys: List[float] = []
    for point in timeline:
        if xs and point["samples"] == xs[-1]:
            ys[-1] = point["monotonic"]
        elif not xs or point["samples"] > xs[-1]:
            xs.append(point["samples"])
            ys.append(point["monotonic"])
    if not xs:
        raise SampleFileError("a module of the run has no timeline")
    ends = [(s + 1) * channels for s in range(scans)]
    times: "numpy.typing.NDArray[numpy.float64]" = numpy.interp(ends, xs, ys) + offset
    return times


def read_lab(source: Union[str, "os.PathLike[str]"],
             dtype: str = "<i2") -> "collections.OrderedDict[str, ModuleSamples]":
    """Every module of a run of several modules, by name: ModuleSamples(times, samples,
    channels, rate), times one per scan on the host's common clock (UTC seconds). A module
    that did not start is left out. source: the run's folder or its orvane-lab-*.json."""
    meta = read_lab_metadata(source)
    folder = os.path.dirname(meta["path"])
    offset = _clock_offset(meta)
    result: "collections.OrderedDict[str, ModuleSamples]" = collections.OrderedDict()
    for module in meta["modules"]:
        run = module.get("run")
        if not run or not module.get("metadata"):
            continue
        samples = read_samples(os.path.join(folder, module["metadata"]), dtype=dtype)
        times = scan_times(run.get("timeline", []), run["channels"], len(samples), offset)
        result[module["name"]] = ModuleSamples(times, samples, run["channels"], run["rate"])
    return result


def read_marker_file(path: Union[str, "os.PathLike[str]"]) -> List[Dict[str, Any]]:
    """The markers of a marker file (one JSON object a line), in the order they were set. A
    missing file holds none; a last line without its line end, which a run that died while
    writing it leaves, is left out."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
    except FileNotFoundError:
        return []
    except (OSError, UnicodeDecodeError) as error:
        raise SampleFileError("cannot read the markers %s: %s" % (path, error))
    lines = text.split("\n")
    found: List[Dict[str, Any]] = []
    for number, line in enumerate(lines[:-1], 1):  # the last piece has no line end
        try:
            marker = json.loads(line)
        except ValueError as error:
            raise SampleFileError("%s: line %d is not a marker: %s" % (path, number, error))
        if not isinstance(marker, dict):
            raise SampleFileError("%s: line %d is not a marker" % (path, number))
        found.append(marker)
    return found


def markers(source: Union[str, "os.PathLike[str]"]) -> List[Dict[str, Any]]:
    """The run's markers: dicts with "text", "host_time" and "positions" (each module's count of
    samples when it was set), from the marker file the metadata names (or, in a run of an older
    version, from the metadata itself)."""
    meta = read_lab_metadata(source)
    name = meta.get("markers_file")
    if isinstance(name, str):
        if os.path.basename(name) != name or name in ("", ".", ".."):
            raise SampleFileError("%s names a marker file outside its folder: %r" %
                                  (meta["path"], name))
        return read_marker_file(os.path.join(os.path.dirname(meta["path"]), name))
    found: List[Dict[str, Any]] = meta.get("markers", [])
    return found
