"""Writing a run's metadata file, as orvane-log writes it: "orvane-run-YYYY_MM_DD_HH_MM_SS.json"
(the start time) in the run's folder, written when logging starts and again when it stops.
The schema, shared with orvane-log and its readers, is documented in docs/run-metadata.md:
this writer gives every version 1 key and the version 2 keys it knows; read_metadata
(samples.py) reads files of either writer.
"""

import json
import os
import time
from typing import Any, Dict, List, Optional

from .samples import METADATA_FORMAT

Metadata = Dict[str, Any]

# The trigger mode in which the module's bytes are stored unchanged as text files.
PACKET_MODE = 8
# The schema's minor version that this writer follows.
FORMAT_VERSION = 2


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
    """The metadata of a run that starts now, with the counts at 0 and no end yet.
    settings: channels, rate, gain, trigger, target (samples; packets in packet mode),
    scan_mode and acq_mode as configured."""
    packet_mode = settings["trigger"] == PACKET_MODE
    target = settings.get("target", 0)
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
        "packet_mode": packet_mode,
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
        "format_version": FORMAT_VERSION,
        "sample_type": "text" if packet_mode else "int16",
        "byte_order": None if packet_mode else "little",
        # The package and the library have the project's one version.
        "tool": "orvanelogger %s" % library_version,
        "target_scans": target if packet_mode else target // settings["channels"],
        "file_details": [],
    }


def file_details(files: List[str], sizes: List[int], channels: int) -> List[Dict[str, Any]]:
    """Where each file lies in the run's stream, from the sizes: a sample that a file
    change split belongs to the file it began in; a last odd byte is no sample."""
    total = sum(sizes) // 2
    details = []
    before = 0
    for path, size in zip(files, sizes):
        first = (before + 1) // 2
        end = min((before + size + 1) // 2, total)
        details.append({"path": path, "bytes": size, "first_sample": first,
                        "first_scan": first // channels if channels > 0 else first,
                        "samples": max(end - first, 0)})
        before += size
    return details


def end_metadata(metadata: Metadata, files: List[str], sizes: List[int], packets: int,
                 end_reason: str, end: float) -> None:
    """Completes the metadata of a run that ended: its files (relative to the run's folder,
    with "/") and their sizes, the counts from them (packets in packet mode), the end and
    why."""
    metadata["files"] = files
    metadata["file_details"] = file_details(files, sizes, metadata["channels"])
    if metadata["packet_mode"]:
        metadata["samples"] = metadata["scans"] = packets
    else:
        samples = sum(sizes) // 2
        metadata["samples"] = samples
        metadata["scans"] = samples // metadata["channels"]
        metadata["partial_scan_samples"] = samples % metadata["channels"]
    metadata["end_time"] = local_iso_time(end)
    metadata["end_reason"] = end_reason


def valid_text(value: Any) -> Any:
    """value with every str in it (keys too) made valid Unicode: a surrogate pair becomes the
    character it encodes and a lone surrogate (os.fsdecode gives them for bytes that are not
    UTF-8) becomes U+FFFD. json.dump would write a lone one as a "\\udc80" escape, which
    strict readers, orvane-log among them, refuse."""
    if isinstance(value, str):
        try:
            value.encode("utf-8")
            return value
        except UnicodeEncodeError:
            return value.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")
    if isinstance(value, dict):
        return {valid_text(k): valid_text(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [valid_text(v) for v in value]
    return value


def write_metadata(path: str, metadata: Metadata) -> None:
    """Writes the file whole or not at all (a temporary file renamed into place), so that a
    reader never sees half of it. Its texts are valid Unicode (valid_text)."""
    temporary = path + ".part"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(valid_text(metadata), f, indent=2)
        f.write("\n")
    os.replace(temporary, path)

