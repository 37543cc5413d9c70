"""How late Python's Module.read() has the samples: a simulated module streams paced (8
channels at 10 kHz by default) while the library logs it, and a reader takes every chunk
from the library's ring as it comes. A chunk's delay is from the moment the module sent its
newest sample (a paced module sends a sample once it is due: scan start + index / rate) to
the reader having it; beside it, the part of that from the library's receive of the
newest sample (the ring's host time) to the reader. Prints p50, p99 and the worst, and
checks every sample.

    ORVANE_LIB=build/src/libOrvaneLogger.so ORVANE_SIM=build/sim/orvane-sim \\
        python3 bench/python/read_delay.py [--channels 8] [--rate 10000] [--seconds 10]
"""

import argparse
import os
import sys
import tempfile
import time

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "python"))
import orvanelogger  # noqa: E402


def expected(first_scan, scans, channels):
    s = numpy.arange(first_scan, first_scan + scans, dtype=numpy.int64)[:, None]
    c = numpy.arange(channels, dtype=numpy.int64)[None, :]
    return (((c & 0xF) << 12) | (s & 0x0FFF)).astype(numpy.uint16).view("<i2")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", default="127.0.0.%d" % (50 + os.getpid() % 150))
    parser.add_argument("--channels", type=int, default=8)
    parser.add_argument("--rate", type=int, default=10000)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    scans = int(args.rate * args.seconds)
    delays, after_receive, exact, got = [], [], True, 0
    with orvanelogger.SimulatedModule(args.address) as sim, \
            orvanelogger.Module(sim.address) as m, tempfile.TemporaryDirectory() as folder:
        m.configure(channels=args.channels, rate=args.rate, target=scans * args.channels)
        m.start_logging(folder, folder_mode=0, start_scan=False)
        m._lib.StartQuelmScan(m.cmd)
        start = time.time()
        for chunk in m.chunks(timeout=5):
            now = time.time()
            end = chunk.first_sample + chunk.size
            delays.append(1000.0 * (now - start - end / (args.rate * args.channels)))
            after_receive.append(1000.0 * (now - chunk.host_time))
            exact = exact and bool((numpy.asarray(chunk) ==
                                    expected(chunk.first_scan, chunk.shape[0],
                                             args.channels)).all())
            got += chunk.shape[0]
        m.stop_logging()
    for name, values in (("from the module's send", delays),
                         ("from the library's receive", after_receive)):
        print("Module.read() at %d x %d Hz, %.0f s, %d chunks: delay %s p50 %.2f ms, "
              "p99 %.2f ms, worst %.2f ms" %
              (args.channels, args.rate, args.seconds, len(values), name,
               numpy.percentile(values, 50), numpy.percentile(values, 99), max(values)))
    print("%d of %d scans, %s" % (got, scans, "every sample exact" if exact else "SAMPLES WRONG"))
    return 0 if exact and got == scans else 1


if __name__ == "__main__":
    sys.exit(main())
