"""Reads an HDF5 export of orvane-log back with h5py and compares it, sample by sample and
time by time, with the run's sample files as its metadata file places them in the stream.

    hdf5_read_back.py EXPORT.h5 RUN_METADATA.json [VOLTS_RANGE] [compressed]
    hdf5_read_back.py EXPORT.h5 LAB_METADATA.json lab

The second form checks a run of several modules: a group per module that started, every
module's times on the one clock of the run.

Prints one line and exits 0 when everything matches; exits 1 naming the first difference.
"""
import json
import os
import sys

import h5py
import numpy


def fail(text):
    print("MISMATCH: " + text)
    sys.exit(1)


def expect(condition, text):
    if not condition:
        fail(text)


def stream_of(meta, folder):
    """The run's stream as the files hold it: codes, and which positions a file holds."""
    details = meta["file_details"]
    total = max(d["first_sample"] + d["samples"] for d in details)
    codes = numpy.zeros(total, dtype=numpy.int16)
    present = numpy.zeros(total, dtype=bool)
    for d in details:
        path = os.path.join(folder, d["path"])
        if not os.path.exists(path):
            continue
        data = numpy.fromfile(path, dtype="<i2")
        start = d["first_sample"]
        codes[start:start + len(data)] = data
        present[start:start + len(data)] = True
    return codes, present


def clock_offset(metas):
    """UTC minus the monotonic clock, the median over every pair of the runs."""
    offsets = sorted(p["host_time"] - p["monotonic"] for m in metas for p in m.get("timeline", []))
    return offsets[len(offsets) // 2] if offsets else None


def expected_times(meta, positions, offset):
    """When the host had received the last sample of the scan at each position, by the
    timeline's pairs (a count that stood still keeps its last time); else scan / rate."""
    channels = meta["channels"]
    if offset is None or not meta.get("timeline"):
        return positions // channels / meta["rate"]
    xs, ys = [], []
    for point in meta["timeline"]:
        if xs and point["samples"] == xs[-1]:
            ys[-1] = point["monotonic"]
        elif not xs or point["samples"] > xs[-1]:
            xs.append(point["samples"])
            ys.append(point["monotonic"])
    return numpy.interp(positions + channels, xs, ys)


def text(value):
    return value.decode() if isinstance(value, bytes) else value


def check_description(samples, meta):
    """The channels' names, units and conversions, and the axes, as the run's scales say."""
    a = samples.attrs
    channels = meta["channels"]
    scales = {s["channel"]: s for s in meta.get("channel_scales", [])}
    names = [scales.get(c, {}).get("name") or "ch%d" % c for c in range(channels)]
    units = [scales.get(c, {}).get("unit", "code") for c in range(channels)]
    expect([text(n) for n in a["channel_names"]] == names, "channel names %r" % a["channel_names"])
    if scales:
        expect([text(u) for u in a["channel_units"]] == units, "units %r" % a["channel_units"])
        for c in range(channels):
            expect(a["channel_conversion"][c] == scales.get(c, {}).get("factor", 1.0) and
                   a["channel_offset"][c] == scales.get(c, {}).get("offset", 0.0),
                   "conversion of channel %d" % c)
    expect(a["units"] == "code" and a["rate_units"] == "Hz", "units of the codes and the rate")
    expect(text(a["gain_meaning"]).startswith("input-range code %d " % meta["gain"]),
           "gain meaning %r" % a["gain_meaning"])
    expect(samples.dims[0].label == "time" and samples.dims[1].label == "channel", "dim labels")
    expect([text(n) for n in samples.dims[1]["channel"][:]] == names, "channel axis")
    if meta.get("module_codes"):
        codes = meta["module_codes"]
        expect(list(a["module_gain_codes"]) == codes["gain_codes"] and
               list(a["module_offset_codes"]) == codes["offset_codes"] and
               list(a["external_gains"]) == codes["external_gains"], "module codes")


def check_times(group, meta, positions, offset):
    """Every scan's time, and the axis's unit and origin."""
    time = group["time"]
    expect(group["samples"].dims[0]["time"] == time, "the time axis is the samples' first scale")
    expect(time.attrs["units"] == "s", "time units %r" % time.attrs["units"])
    if offset is not None and meta.get("timeline"):
        expect(abs(time.attrs["origin_unix"] - offset) < 1e-6, "origin %r, expected %r" %
               (time.attrs["origin_unix"], offset))
    times = time[:]
    wanted = expected_times(meta, positions, offset)
    expect(times.shape == wanted.shape, "%d times for %d scans" % (len(times), len(wanted)))
    if not numpy.allclose(times, wanted, rtol=0, atol=1e-9):
        row = int(numpy.argmax(numpy.abs(times - wanted)))
        fail("time of row %d is %r, expected %r" % (row, times[row], wanted[row]))
    expect(numpy.all(numpy.diff(times) >= 0), "times go back")


def check_group(group, meta, meta_path, offset, volts=None, compressed=False):
    """One module's group against its run's files; the counts it checked."""
    channels = meta["channels"]
    codes, present = stream_of(meta, os.path.dirname(os.path.abspath(meta_path)))
    scans = len(codes) // channels
    whole = present[:scans * channels].reshape(scans, channels).all(axis=1)
    rows = codes[:scans * channels].reshape(scans, channels)[whole]
    in_row = numpy.zeros(len(codes), dtype=bool)
    in_row[:scans * channels] = numpy.repeat(whole, channels)
    partial = numpy.flatnonzero(present & ~in_row)
    holes = []  # (row, first, count) for each run of positions that no file holds
    position = 0
    while position < len(codes):
        if present[position]:
            position += 1
            continue
        end = position
        while end < len(codes) and not present[end]:
            end += 1
        holes.append((int(whole[:position // channels].sum()), position, end - position))
        position = end

    samples = group["samples"]
    expect(samples.dtype == numpy.dtype("int16"), "dtype %s" % samples.dtype)
    expect(samples.maxshape == (None, channels), "maxshape %r" % (samples.maxshape,))
    expect(samples.chunks[0] == min(int(meta["rate"]), (4 << 20) // (2 * channels)),
           "chunks %r at %r scans/s" % (samples.chunks, meta["rate"]))
    expect(samples.shape == rows.shape, "shape %r, the files hold %r" %
           (samples.shape, rows.shape))
    data = samples[:]
    if not numpy.array_equal(data, rows):
        row, channel = numpy.argwhere(data != rows)[0]
        fail("row %d channel %d is %d, the files hold %d" %
             (row, channel, data[row, channel], rows[row, channel]))
    expect((samples.compression == "gzip") == compressed and samples.shuffle == compressed,
           "compression %r shuffle %r" % (samples.compression, samples.shuffle))
    a = samples.attrs
    for key in ("channels", "rate", "gain", "trigger", "scan_mode", "acq_mode", "address",
                "start_time", "first_sample_time", "library_version", "tool"):
        expect(a[key] == meta[key], "attribute %s %r, metadata %r" % (key, a[key], meta[key]))
    expect(a["module_id"] == meta["identity"]["id"] and
           a["module_name"] == meta["identity"]["name"], "module identity")
    expect(list(a["command_line"]) == meta["command_line"], "command line")
    expect(a["scans"] == len(rows), "scans attribute %r" % a["scans"])
    if volts is None:
        expect("volts_per_code" not in a, "volts without a range")
    else:
        volts_of = data * a["volts_per_code"] + a["volts_offset"]
        expect(len(a["volts_per_code"]) == channels, "one conversion per channel")
        zero = numpy.array([0] * channels) * a["volts_per_code"] + a["volts_offset"]
        lowest = numpy.array([-32768] * channels) * a["volts_per_code"] + a["volts_offset"]
        expect(numpy.allclose(zero, 0.0) and numpy.allclose(lowest, -volts),
               "volts of codes 0 and -32768: %r %r" % (zero, lowest))
        expect(numpy.allclose(volts_of, rows * (volts / 32768.0)), "volts of the rows")

    table = group["partial_scans"][:]
    expect(list(table["position"]) == list(partial), "partial positions %r, expected %r" %
           (list(table["position"])[:8], list(partial)[:8]))
    expect(list(table["channel"]) == list(partial % channels), "partial channels")
    expect(list(table["code"]) == list(codes[partial]), "partial codes")
    gaps = [tuple(int(v) for v in g) for g in group["gaps"][:]]
    expect(gaps == holes, "gaps %r, expected %r" % (gaps, holes))
    timeline = group["timeline"][:]
    expect(len(timeline) == len(meta["timeline"]) > 0, "timeline length")
    for point, entry in zip(timeline, meta["timeline"]):
        expect(point["samples"] == entry["samples"] and
               point["host_time"] == entry["host_time"], "timeline %r %r" % (point, entry))
    if "markers" in meta:
        markers = group["markers"][:]
        texts = [m["text"].decode() if isinstance(m["text"], bytes) else m["text"]
                 for m in markers]
        expect(texts == [m["text"] for m in meta["markers"]], "marker texts %r" % texts)
        expect(list(markers["samples"]) == [m["samples"] for m in meta["markers"]],
               "marker positions")
    else:
        expect("markers" not in group, "markers without any in the run")
    check_description(samples, meta)
    check_times(group, meta, numpy.flatnonzero(whole) * channels, offset)
    return len(rows), len(partial), len(holes)


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main(h5_path, meta_path, volts=None, compressed=False):
    meta = load(meta_path)
    offset = clock_offset([meta])
    with h5py.File(h5_path, "r") as f:
        expect(f.attrs["format"] == "orvane-hdf5/1", "format %r" % f.attrs["format"])
        modules = list(f.attrs["modules"])
        expect(len(modules) == 1, "modules %r" % modules)
        counts = check_group(f[modules[0]], meta, meta_path, offset, volts, compressed)
    print("checked %d scans, %d partial samples, %d gaps" % counts)


def main_lab(h5_path, lab_path):
    lab = load(lab_path)
    folder = os.path.dirname(os.path.abspath(lab_path))
    started = [(m["name"], os.path.join(folder, m["metadata"]))
               for m in lab["modules"] if m.get("metadata")]
    metas = [load(path) for _, path in started]
    offset = clock_offset(metas)
    scans = 0
    with h5py.File(h5_path, "r") as f:
        expect(list(f.attrs["modules"]) == [name for name, _ in started],
               "modules %r" % list(f.attrs["modules"]))
        expect(abs(f.attrs["time_origin_unix"] - offset) < 1e-6, "the file's time origin")
        for (name, path), meta in zip(started, metas):
            scans += check_group(f[name], meta, path, offset)[0]
    print("checked %d modules, %d scans" % (len(started), scans))


if __name__ == "__main__":
    args = sys.argv[1:]
    if "lab" in args:
        main_lab(args[0], args[1])
        sys.exit(0)
    compressed = "compressed" in args
    args = [a for a in args if a != "compressed"]
    main(args[0], args[1], float(args[2]) if len(args) > 2 else None, compressed)
