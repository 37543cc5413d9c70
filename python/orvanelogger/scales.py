"""The scale of each channel: how its 16-bit codes become values in the channel's own unit
(value = code x factor + offset), with the channel's name and where the scale came from.

A scale is given once, in a calibration file ("orvane-calibration/1"), and recorded in the
run's metadata ("channel_scales"), as orvane-log records it; every reading of the run then
takes it from there, so that the command-line host and Python show the same values."""

import json
import math
import os
from typing import Any, Dict, List, Optional, Sequence, Union

import numpy
import numpy.typing

CALIBRATION_FORMAT = "orvane-calibration/1"
# A module has at most this many channels.
_MAX_CHANNELS = 9

Scale = Dict[str, Any]


class CalibrationError(ValueError):
    """A calibration file, or a list of scales, that cannot be read; the message says what
    is wrong and where."""


def _finite(value: Any) -> bool:
    return (isinstance(value, (int, float)) and not isinstance(value, bool) and
            math.isfinite(value))


def _close(a: float, b: float) -> bool:
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))


def _range_of(entry: Dict[str, Any]) -> Optional[List[float]]:
    """[low, high] of "range": N for -N..N, or [LOW, HIGH] with LOW and HIGH apart."""
    given = entry.get("range")
    if given is None:
        return None
    if _finite(given) and given > 0:
        return [-float(given), float(given)]
    if (isinstance(given, list) and len(given) == 2 and all(_finite(v) for v in given) and
            given[0] != given[1]):
        return [float(given[0]), float(given[1])]
    raise CalibrationError("range must be a number above 0 (for -N..N) or [LOW, HIGH] with "
                           "LOW and HIGH apart, not %r" % (given,))


def _conversion(entry: Dict[str, Any], unsigned: bool) -> Scale:
    """factor and offset (and the range they come from, when given)."""
    span = _range_of(entry)
    if span is None and "factor" not in entry:
        raise CalibrationError("a scale needs a range or a factor (and offset)")
    out: Scale = {}
    if span is not None:
        # The lowest code is the range's low end; 65536 equal steps up to its high end.
        factor = (span[1] - span[0]) / 65536.0
        out = {"factor": factor,
               "offset": span[0] - (0.0 if unsigned else -32768.0) * factor, "range": span}
    if "factor" in entry:
        factor, offset = entry["factor"], entry.get("offset", 0.0)
        if offset is None:
            offset = 0.0
        if not _finite(factor) or factor == 0 or not _finite(offset):
            raise CalibrationError("factor must be a number other than 0 and offset a number, "
                                   "not %r and %r" % (factor, offset))
        if span is not None and not (_close(out["factor"], factor) and
                                     _close(out["offset"], offset)):
            raise CalibrationError("its range %g..%g and its factor and offset say different "
                                   "things" % (span[0], span[1]))
        out.update({"factor": float(factor), "offset": float(offset)})
    return out


def _scale_of(entry: Any, source: str) -> Scale:
    if not isinstance(entry, dict):
        raise CalibrationError("must be an object, not %r" % (entry,))
    channel: Any = entry.get("channel")
    if not (_finite(channel) and channel == int(channel) and 0 <= channel < _MAX_CHANNELS):
        raise CalibrationError("channel must be a whole number from 0 to %d, not %r" %
                               (_MAX_CHANNELS - 1, channel))
    codes = entry.get("codes", "signed")
    if codes not in ("signed", "unsigned"):
        raise CalibrationError('codes must be "signed" or "unsigned", not %r' % (codes,))
    for key in ("name", "unit", "source"):
        if key in entry and not isinstance(entry[key], str):
            raise CalibrationError("%s must be a text, not %r" % (key, entry[key]))
    scale: Scale = {"channel": int(channel), "name": entry.get("name", ""),
                    "unit": entry.get("unit", ""), "codes": codes,
                    "source": entry.get("source", source)}
    scale.update(_conversion(entry, codes == "unsigned"))
    if not scale["unit"]:
        if "range" not in entry:
            raise CalibrationError("a factor needs the unit of the values it gives")
        scale["unit"] = "V"
    return scale


def scales_from_list(entries: Any, source: str) -> List[Scale]:
    """The scales of a list as a calibration file's "channels" gives them (or as a run's
    metadata records them), by channel; `source` for those that say not where they came
    from. Raises CalibrationError naming the entry and what is wrong."""
    if not isinstance(entries, list):
        raise CalibrationError("the scales must be a list of one object per channel, not %r" %
                               (entries,))
    scales: Dict[int, Scale] = {}
    for index, entry in enumerate(entries):
        try:
            scale = _scale_of(entry, source)
        except CalibrationError as error:
            raise CalibrationError("scale %d: %s" % (index, error)) from None
        if scale["channel"] in scales:
            raise CalibrationError("scale %d: channel %d has a scale already" %
                                   (index, scale["channel"]))
        scales[scale["channel"]] = scale
    return [scales[c] for c in sorted(scales)]


def read_calibration(path: Union[str, "os.PathLike[str]"]) -> List[Scale]:
    """The scales of a calibration file:

        {"format": "orvane-calibration/1",
         "channels": [{"channel": 0, "name": "bridge", "unit": "mV", "range": [-10, 10]},
                      {"channel": 1, "unit": "N", "factor": 0.01, "offset": -3.5}]}

    "range" is LOW..HIGH or one number for -N..N, in "unit" (volts when none is given);
    "factor" and "offset" need a "unit"; "codes": "unsigned" for codes that count from 0.
    Raises CalibrationError naming the file and what is wrong."""
    path = os.fspath(path)
    try:
        with open(path, encoding="utf-8") as stream:
            given = json.load(stream)
    except OSError:
        raise CalibrationError("cannot read the calibration file %s" % path) from None
    except ValueError as error:
        raise CalibrationError("the calibration file %s is not JSON: %s" % (path, error)) \
            from None
    if not isinstance(given, dict) or given.get("format") != CALIBRATION_FORMAT:
        raise CalibrationError('%s is not a calibration file ("format": "%s")' %
                               (path, CALIBRATION_FORMAT))
    try:
        scales = scales_from_list(given.get("channels"),
                                  "calibration file " + os.path.basename(path))
    except CalibrationError as error:
        raise CalibrationError("the calibration file %s: %s" % (path, error)) from None
    if not scales:
        raise CalibrationError("the calibration file %s gives no channel a scale" % path)
    return scales


def apply_scales(codes: "numpy.typing.NDArray[numpy.int16]",
                 scales: Sequence[Scale]) -> "numpy.typing.NDArray[numpy.float64]":
    """The codes (scans x channels) in each channel's unit, as float64: code x factor +
    offset, as orvane-log computes it; a channel without a scale keeps its codes."""
    values = numpy.asarray(codes).astype(numpy.float64)
    for scale in scales:
        channel = scale["channel"]
        if channel >= values.shape[1]:
            continue
        column = codes[:, channel]
        if scale.get("codes") == "unsigned":
            column = column.view(numpy.uint16)
        values[:, channel] = column * float(scale["factor"]) + float(scale["offset"])
    return values
