"""The live sample stream of orvane-log over HTTP (docs/tap.md): frames of whole scans,
each with a header that gives its place in the stream, read as Chunks.

    import orvanelogger
    for chunk in orvanelogger.tap("http://127.0.0.1:8080/api/tap?token=..."):
        print(chunk.first_scan, chunk.gap, chunk.shape)
"""

import struct
import urllib.request
from typing import BinaryIO, Iterator, NamedTuple, Optional

import numpy

from .errors import OrvaneError
from .tap_reader import Chunk, Volts, make_chunk, scale_of

MAGIC = b"OVTP"
VERSION = 1
# magic, version, header bytes, sequence, flags, first sample, skipped, host time (ns),
# count, channels, sample rate, acquisition; little-endian.
HEADER = struct.Struct("<4sHHIIQQqIIiI")
FLAG_GAP = 1
FLAG_END = 2
# A frame holds at most this many samples: more is taken for a stream out of step.
MAX_SAMPLES = 1 << 24


class FrameHeader(NamedTuple):
    sequence: int
    flags: int
    first_sample: int
    skipped: int
    host_time_ns: int
    samples: int
    channels: int
    sample_rate: int
    acquisition: int


class StreamError(OrvaneError):
    """The stream is not one of orvane-log's sample streams, or it broke off."""


def _exactly(stream: BinaryIO, size: int) -> Optional[bytes]:
    """`size` bytes, or None at the stream's end before the first; a stream that ends
    inside them broke off."""
    data = b""
    while len(data) < size:
        piece = stream.read(size - len(data))
        if not piece:
            if not data:
                return None
            raise StreamError("the stream ended inside a frame (%d of %d bytes)" %
                              (len(data), size))
        data += piece
    return data


def read_header(stream: BinaryIO) -> Optional[FrameHeader]:
    """The next frame's header, or None at the end of the stream."""
    raw = _exactly(stream, HEADER.size)
    if raw is None:
        return None
    (magic, version, header_bytes, sequence, flags, first, skipped, host_ns, count, channels,
     rate, acquisition) = HEADER.unpack(raw)
    if magic != MAGIC:
        raise StreamError("not a frame of a sample stream (magic %r)" % magic)
    if version != VERSION:
        raise StreamError("frames of version %d; this reader knows version %d" %
                          (version, VERSION))
    if header_bytes < HEADER.size:
        raise StreamError("a frame header of %d bytes" % header_bytes)
    if header_bytes > HEADER.size:
        _exactly(stream, header_bytes - HEADER.size)  # fields of a later minor version
    if count > MAX_SAMPLES or channels == 0 or count % channels:
        raise StreamError("a frame of %d samples of %d channels" % (count, channels))
    return FrameHeader(sequence, flags, first, skipped, host_ns, count, channels, rate,
                       acquisition)


def read_frames(stream: BinaryIO, volts: Volts = None,
                heartbeats: bool = False) -> Iterator[Chunk]:
    """The frames of a stream as Chunks (scans x channels), until the stream ends or a frame
    says the acquisition ended. Frames without samples (a heartbeat while nothing comes) are
    given only with heartbeats=True."""
    scale_of(volts)  # a bad range is an error before anything is read
    while True:
        header = read_header(stream)
        if header is None:
            return
        payload = _exactly(stream, 2 * header.samples) if header.samples else b""
        if payload is None:
            raise StreamError("the stream ended before the samples of frame %d" %
                              header.sequence)
        codes = numpy.frombuffer(payload, dtype="<i2").reshape(-1, header.channels)
        chunk = make_chunk(codes, volts, header.first_sample, header.skipped,
                           header.host_time_ns / 1e9 if header.host_time_ns else None,
                           header.acquisition, header.sequence)
        if header.samples or heartbeats:
            yield chunk
        if header.flags & FLAG_END:
            return


def tap(url: str, token: Optional[str] = None, volts: Volts = None,
        timeout: float = 10.0, heartbeats: bool = False) -> Iterator[Chunk]:
    """The live samples of one module from orvane-log's stream at url (`run --serve`'s
    /api/tap, the service's /api/runs/ID/tap), as Chunks in order: each says where it lies
    in the stream (first_sample, first_scan), whether samples were lost before it (gap,
    skipped: the reader or the network fell behind the logger's ring) and when its last
    sample arrived at the logger (host_time). token, when given, is sent as the bearer
    token (it may also be in the url as ?token=...). timeout bounds the connect and each
    wait for bytes; the stream sends a heartbeat every second while no sample comes. Ends
    when the acquisition ends or the server closes the stream."""
    request = urllib.request.Request(url)
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=timeout) as response:
        yield from read_frames(response, volts, heartbeats)
