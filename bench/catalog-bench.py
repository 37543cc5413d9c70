#!/usr/bin/env python3
"""The catalog's figures, printed beside their baselines (docs/benchmarks.md):

- gathering: `orvane-log collect` copying a run's files from a service (HTTP, each file's
  SHA-256 checked) beside `cp` of the same files on the same disk;
- memory: the peak resident memory of `orvane-log catalog metrics` and `catalog show` over
  a SQLite catalog of 10,000 runs, beside the same over an empty catalog.

Every copy is compared with its file; a copy that differs fails the bench (exit 1).
Finds orvane-log in $ORVANE_BUILD_DIR (default ./build); a build without it, or without
the catalog, measures nothing.
"""
import argparse
import filecmp
import json
import os
import resource
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

ADDRESS = "127.77.0.1"
MODULE = "127.77.0.2"


def tool():
    build = os.environ.get("ORVANE_BUILD_DIR", "build")
    return os.path.join(build, "tools", "orvane-log")


def api(url, path, token, body=None):
    request = urllib.request.Request(url + path, data=None if body is None else json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token,
                                              "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return json.loads(answer.read())


def start_service(folder):
    token = os.path.join(folder, "token")
    service = subprocess.Popen([tool(), "serve", ADDRESS + ":0", "--folder", folder, "--token-file", token,
                                "--modules", "1", "--embedded-address", MODULE, "--fast"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = service.stdout.readline()
    url = line.split("Serving runs on ")[1].split("/ ")[0]
    return service, url, open(token).read().strip(), token


def one_run(url, token, scans):
    run = api(url, "/api/runs", token, {"seconds": scans / 100000, "rate": 100000, "channels": 8,
                                         "file_mib": 4, "modules": [{"address": MODULE, "name": "m"}]})
    deadline = time.time() + 300
    while time.time() < deadline:
        status = api(url, "/api/runs/" + run["id"], token)
        if status["state"] == "ended":
            return status
        time.sleep(0.2)
    raise SystemExit("the run did not end")


def gathering(quick, work):
    service, url, token, token_file = start_service(os.path.join(work, "host"))
    try:
        status = one_run(url, token, 2000000 if quick else 8000000)
        module = os.path.join(status["folder"], "m")
        files = [os.path.join(status["folder"], f) for f in status["modules"][0]["files"]]
        size = sum(os.path.getsize(f) for f in files)
        start = time.perf_counter()
        copy = os.path.join(work, "cp")
        os.makedirs(copy)
        subprocess.run(["cp"] + files + [copy], check=True)
        cp_seconds = time.perf_counter() - start
        store = os.path.join(work, "store")
        start = time.perf_counter()
        done = subprocess.run([tool(), "collect", "--to", store, "--service", url, "--token-file", token_file],
                              capture_output=True, text=True)
        collect_seconds = time.perf_counter() - start
        ok = done.returncode == 0
        for path in files:
            copied = os.path.join(store, url[len("http://"):].replace(":", "_"), "run-" + status["id"], "m",
                                  os.path.relpath(path, module))
            ok = ok and filecmp.cmp(path, copied, shallow=False)
        mib = size / (1 << 20)
        return ok, mib / cp_seconds, mib / collect_seconds, len(files), mib
    finally:
        service.terminate()
        service.wait(60)


def fill(db, runs):
    connection = sqlite3.connect(db)
    rows = []
    for i in range(1, runs + 1):
        rows.append(("http://10.0.0.%d:8750" % (i % 8 + 1), str(i)))
    connection.executemany("INSERT OR IGNORE INTO services (url) VALUES (?)", [(r[0],) for r in rows])
    connection.executemany(
        "INSERT INTO runs (service, run_id, folder, state, start_time, start_epoch, run_file, first_seen, updated) "
        "VALUES (?, ?, '/srv/run', 'ended', '2027-01-04T10:00:00+00:00', 1799056800, '{\"format\": \"orvane-lab/1\"}', "
        "'now', 'now')", rows)
    connection.executemany(
        "INSERT INTO modules (service, run_id, name, samples, module_acquired, samples_lost) "
        "VALUES (?, ?, 'm', 80000, 80000, 0)", rows)
    connection.executemany(
        "INSERT INTO files (service, run_id, module, path, size, sha256, samples, closed, verified) "
        "VALUES (?, ?, 'm', 'a.bin', 160000, 'aa', 80000, 1, 1)", rows)
    connection.commit()
    connection.close()


def peak_kib(args):
    # Each in a process of its own: the peak of the children waited for so far only grows,
    # so the waiting process is a fresh one each time.
    probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True);"
             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", probe] + args, capture_output=True, text=True,
                              check=True).stdout)


def memory(work, runs):
    figures = {}
    for name, count in (("empty", 0), ("full", runs)):
        db = os.path.join(work, name + ".sqlite")
        subprocess.run([tool(), "catalog", "--db", db], check=True, stdout=subprocess.DEVNULL)
        fill(db, count)
        figures[name] = (peak_kib([tool(), "catalog", "--db", db, "metrics"]),
                         peak_kib([tool(), "catalog", "--db", db, "show", "http://10.0.0.2:8750/1"]
                                  if count else [tool(), "catalog", "--db", db]))
    return figures


def figure(name, what, baseline, result, notes):
    ratio = "%.2f" % (result / baseline) if baseline else "-"
    print("\t".join(["figure", name, what, "%.1f" % baseline, "%.1f" % result, ratio, notes]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="short settings")
    parser.add_argument("--figures", action="store_true", help="a line per figure")
    options = parser.parse_args()
    # A build without the tool or its catalog has nothing to measure here.
    help_text = subprocess.run([tool(), "catalog", "--help"], capture_output=True,
                               text=True).stdout if os.access(tool(), os.X_OK) else ""
    if "--db" not in help_text or "not available in this build" in help_text:
        print("catalog-bench: no orvane-log with its catalog in the build: nothing measured", file=sys.stderr)
        return 0
    work = tempfile.mkdtemp(prefix="catalog-bench-")
    try:
        ok, cp_rate, collect_rate, files, mib = gathering(options.quick, work)
        runs = 10000
        kib = memory(work, runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    what = "Catalog: %d files (%.0f MiB) of a run gathered, and a SQLite catalog of %d runs" % (files, mib, runs)
    if options.figures:
        figure("catalog: gathering (MiB/s)", what, cp_rate, collect_rate,
               "baseline cp of the same files; collect fetches over HTTP and checks each SHA-256")
        figure("catalog: metrics of every run, peak memory (MiB)", what, kib["empty"][0] / 1024,
               kib["full"][0] / 1024, "baseline the same over an empty catalog")
        figure("catalog: show one run, peak memory (MiB)", what, kib["empty"][1] / 1024,
               kib["full"][1] / 1024, "baseline a catalog command over an empty catalog")
    else:
        print("collect %.1f MiB/s, cp %.1f MiB/s; memory %s" % (collect_rate, cp_rate, kib))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
