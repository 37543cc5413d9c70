"""Reads an HDF5 export of orvane-log back with h5py and compares it, sample by sample, with
the run's sample files as its metadata file places them in the stream.

    hdf5_read_back.py EXPORT.h5 RUN_METADATA.json [VOLTS_RANGE] [compressed]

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


def main(h5_path, meta_path, volts=None, compressed=False):
    with open(meta_path, encoding="utf-8") as f:
        meta = json.load(f)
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

    with h5py.File(h5_path, "r") as f:
        expect(f.attrs["format"] == "orvane-hdf5/1", "format %r" % f.attrs["format"])
        modules = list(f.attrs["modules"])
        expect(len(modules) == 1, "modules %r" % modules)
        group = f[modules[0]]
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
    print("checked %d scans, %d partial samples, %d gaps" % (len(rows), len(partial), len(holes)))


if __name__ == "__main__":
    args = sys.argv[1:]
    compressed = "compressed" in args
    args = [a for a in args if a != "compressed"]
    main(args[0], args[1], float(args[2]) if len(args) > 2 else None, compressed)
