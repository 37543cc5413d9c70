"""Writing a run's metadata file, as orvane-log writes it: "orvane-run-YYYY_MM_DD_HH_MM_SS.json"
(the start time) in the run's folder, written when logging starts and again when it stops.
The schema, shared with orvane-log and its readers, is documented in docs/run-metadata.md;
read_metadata (samples.py) reads files of either writer.
"""

import json
import os
import time
from typing import Any, Dict, List, Optional

from .samples import METADATA_FORMAT

Metadata = Dict[str, Any]

# The trigger mode in which the module's bytes are stored unchanged as text files.
PACKET_MODE = 8


def metadata_file_name(start: float) -> str:
    """"orvane-run-2024_05_01_12_00_00.json" for a start at that local time."""
    return time.strftime("orvane-run-%Y_%m_%d_%H_%M_%S.json", time.localtime(start))


def new_metadata_path(folder: str, start: float) -> str:
    """The path for a new run's metadata in folder: the start time's name, or with "_N"
    added when a run that started in the same second has it."""
    name = metadata_file_name(start)
    path = os.path.join(folder, name)
    n = 1
    while os.path.exists(path):
        path = os.path.join(folder, "%s_%d.json" % (name[:-5], n))
        n += 1
    return path


def local_iso_time(when: float) -> str:
    """"2024-05-01T12:00:00+02:00": local time with its offset from UTC."""
    local = time.localtime(when)
    offset = (local.tm_gmtoff or 0) // 60
    sign = "-" if offset < 0 else "+"
    return time.strftime("%Y-%m-%dT%H:%M:%S", local) + "%s%02d:%02d" % (
        sign, abs(offset) // 60, abs(offset) % 60)


def start_metadata(library_version: str, address: str, identity: Optional[Dict[str, Any]],
                   settings: Dict[str, int], folder_mode: int, file_minutes: int,
                   start: float) -> Metadata:
    """The metadata of a run that starts now: every field of the schema, in its order, with
    the counts at 0 and no end yet. settings: channels, rate, gain, trigger, scan_mode and
    acq_mode as configured."""
    return {
        "format": METADATA_FORMAT,
        "library_version": library_version,
        "address": address,
        "identity": identity,
        "channels": settings["channels"],
        "rate": float(settings["rate"]),
        "gain": settings["gain"],
        "trigger": settings["trigger"],
        "scan_mode": settings["scan_mode"],
        "acq_mode": settings["acq_mode"],
        "packet_mode": settings["trigger"] == PACKET_MODE,
        "folder_mode": folder_mode,
        "file_minutes": file_minutes,
        "start_time": local_iso_time(start),
        "end_time": None,
        "files": [],
        "samples": 0,
        "scans": 0,
        "partial_scan_samples": 0,
        "cut_samples": 0,
        "end_reason": "",
    }


def end_metadata(metadata: Metadata, files: List[str], file_bytes: int, packets: int,
                 end_reason: str, end: float) -> None:
    """Completes the metadata of a run that ended: its files (relative to the run's folder,
    with "/"), the counts from their sizes (packets in packet mode), the end and why."""
    metadata["files"] = files
    if metadata["packet_mode"]:
        metadata["samples"] = metadata["scans"] = packets
    else:
        samples = file_bytes // 2
        metadata["samples"] = samples
        metadata["scans"] = samples // metadata["channels"]
        metadata["partial_scan_samples"] = samples % metadata["channels"]
    metadata["end_time"] = local_iso_time(end)
    metadata["end_reason"] = end_reason


def write_metadata(path: str, metadata: Metadata) -> None:
    """Writes the file whole or not at all (a temporary file renamed into place), so that a
    reader never sees half of it."""
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(metadata, f, indent=2)
        f.write("\n")
    os.replace(temporary, path)

