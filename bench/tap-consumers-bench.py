#!/usr/bin/env python3
"""The cost of the live stream's consumers to the logging: orvane-log run --serve logs one
module streaming 8 channels as fast as the connection takes, with 0, 1 and 4 consumers of
its stream (orvane-log tap, reading as fast as it can) and with 1 consumer that stalls (it
asks for the stream and never reads), side by side in rounds, so that each variant meets
the machine in the same state as the others. The figure is the logging throughput against
no consumer; the run's own check holds every sample in the files to what the module sent.

    bench/tap-consumers-bench.py [--quick] [--figures]

It takes orvane-log and orvane-sim from the build folder $ORVANE_BUILD_DIR (default build);
a build without them measures nothing. Exits 0 when every run's check held and every
consumer ended well, else 1."""

import argparse
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

CHANNELS = 8
# Bounds of the waits on the programs; a run of the full settings takes a few seconds.
START_TIMEOUT = 30.0
RUN_TIMEOUT = 300.0

VARIANTS = [("no consumer", 0, False), ("1 consumer", 1, False), ("4 consumers", 4, False),
            ("1 stalled consumer", 0, True)]


def loopback_address(index):
    """127.a.b.c of this process and index (0..3), so that two benches never share one."""
    value = ((os.getpid() & 0x3FFFFF) << 2) | (index & 3)
    value = max(value, 0x010000)
    return "127.%d.%d.%d" % ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


def wait_for_port(host, port, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with socket.create_connection((host, port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def live_url(run, timeout):
    """The address after "Live view: " on the run's standard error, once it is there."""
    end = time.monotonic() + timeout
    seen = b""
    os.set_blocking(run.stderr.fileno(), False)
    while time.monotonic() < end and run.poll() is None:
        chunk = run.stderr.read()
        if chunk:
            seen += chunk
            found = re.search(rb"Live view: (http://\S+)", seen)
            if found:
                return found.group(1).decode().rstrip("/"), seen
        time.sleep(0.02)
    return None, seen


class StalledConsumer:
    """Asks for the stream and never reads: the server's sends to it fill its buffers."""

    def __init__(self, url):
        found = re.match(r"http://([^:/]+):(\d+)", url)
        self.sock = socket.create_connection((found.group(1), int(found.group(2))), timeout=10)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.sock.sendall(("GET /api/tap HTTP/1.1\r\nHost: %s\r\n\r\n" %
                           found.group(1)).encode())

    def close(self):
        self.sock.close()


def one_run(tool, address, serve, folder, scans, consumers, stalled):
    """One logged run: its throughput in MB/s (None when it failed) and what went wrong."""
    os.makedirs(folder)
    run = subprocess.Popen([tool, "run", "--address", address, "--channels", str(CHANNELS),
                            "--rate", "10000", "--scans", str(scans), "--serve", serve + ":0",
                            "--json", "--quiet", "--folder", folder],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    problems = []
    readers, stall = [], None
    try:
        url, said = live_url(run, START_TIMEOUT)
        if url is None:
            run.kill()
            return None, ["no live view: %s" % said.decode(errors="replace")[-300:]]
        # The requests wait until logging began: the consumers are there from its first sample.
        for _ in range(consumers):
            readers.append(subprocess.Popen([tool, "tap", url + "/api/tap", "--from", "oldest"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
        if stalled:
            stall = StalledConsumer(url)
        out, _ = run.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        run.kill()
        run.communicate()
        return None, ["the run did not end within %g s" % RUN_TIMEOUT]
    finally:
        if stall is not None:
            stall.close()
    gaps = 0
    for reader in readers:
        try:
            _, err = reader.communicate(timeout=START_TIMEOUT)
        except subprocess.TimeoutExpired:
            reader.kill()
            _, err = reader.communicate()
        gaps += err.count(b"gap:")
        if reader.returncode != 0:
            problems.append("a consumer ended with %d: %s" %
                            (reader.returncode, err.decode(errors="replace")[-200:]))
    if run.returncode != 0:
        problems.append("the run ended with %d" % run.returncode)
        return None, problems
    summary = json.loads(out)
    # From the first sample to the stop: what the logging took in.
    rate = float(summary["bytes"]) / float(summary["data_seconds"]) / 1e6
    return (rate, gaps), problems


def figure(args, name, what, baseline, result, ratio, notes):
    if args.figures:
        print("\t".join(["figure", name, what, baseline, result, ratio, notes]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="short settings")
    parser.add_argument("--figures", action="store_true", help="print the figure lines")
    args = parser.parse_args()
    build = os.environ.get("ORVANE_BUILD_DIR", "build")
    tool = os.path.join(build, "tools", "orvane-log")
    sim_program = os.path.join(build, "sim", "orvane-sim")
    if not (os.access(tool, os.X_OK) and os.access(sim_program, os.X_OK)):
        # A build without the tool or the simulated module: nothing to measure, no check failed.
        print("tap-consumers-bench: no orvane-log or orvane-sim in %s: nothing measured" % build,
              file=sys.stderr)
        return 0
    scans = (1 << 23) if args.quick else (1 << 25)
    rounds = 3 if args.quick else 5
    address, serve = loopback_address(0), loopback_address(1)
    work = tempfile.mkdtemp(prefix="orvane-tap-consumers-")
    sim = subprocess.Popen([sim_program, "--address", address, "--fast"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rates = {name: [] for name, _, _ in VARIANTS}
    gaps = {name: 0 for name, _, _ in VARIANTS}
    failed = []
    try:
        if not wait_for_port(address, 9999, START_TIMEOUT):
            print("tap-consumers-bench: the simulated module did not listen", file=sys.stderr)
            return 1
        for round_ in range(rounds):
            for name, consumers, stalled in VARIANTS:
                folder = os.path.join(work, "round%d-%s" % (round_, name.replace(" ", "-")))
                outcome, problems = one_run(tool, address, serve, folder, scans, consumers,
                                            stalled)
                shutil.rmtree(folder, ignore_errors=True)
                failed += ["%s, round %d: %s" % (name, round_ + 1, p) for p in problems]
                if outcome is not None:
                    rates[name].append(outcome[0])
                    gaps[name] += outcome[1]
    finally:
        sim.terminate()
        sim.wait(timeout=START_TIMEOUT)
        shutil.rmtree(work, ignore_errors=True)

    what = ("Live stream consumers: orvane-log run --serve, 1 module at full speed, %d "
            "channels, %d MB a run" % (CHANNELS, scans * CHANNELS * 2 // 1000000))
    none = statistics.median(rates["no consumer"]) if rates["no consumer"] else 0.0
    print("%-24s %10s %8s  %s" % ("variant", "MB/s", "ratio", "runs (MB/s)"))
    for name, consumers, stalled in VARIANTS:
        rate = statistics.median(rates[name]) if rates[name] else 0.0
        ratio = rate / none if none > 0 else 0.0
        runs = ", ".join("%.0f" % r for r in rates[name])
        print("%-24s %10.0f %8.3f  %s" % (name, rate, ratio, runs))
        if consumers == 0 and not stalled:
            notes = "baseline: the live view served, no consumer; runs %s" % runs
        else:
            notes = ("goal: at least 0.95 of no consumer; median of %d runs (%s); %d gaps "
                     "told to the consumers" % (len(rates[name]), runs, gaps[name]))
        figure(args, "tap consumers: logging with %s (MB/s)" % name, what, "%.0f" % none,
               "%.0f" % rate, "%.3f" % ratio if none > 0 else "-", notes)
    for problem in failed:
        print("check FAILED: %s" % problem)
    print("data checks: %d runs, %d problems" % (rounds * len(VARIANTS), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
