"""The services of a site driven as one through their MQTT broker, as `orvane-log fleet`
does it (docs/fleet.md): this module runs that command and reads the fleet metadata file
that `fleet run` writes.

    from orvanelogger import fleet

    print(fleet.status("mqtt://broker.lab", token=TOKEN))
    hosts = fleet.run("lab.json", "mqtt://broker.lab", token=TOKEN, folder="/data")
    for host in hosts:
        print(host.host, host.run, host.folder, host.clock_offset, "+-", host.clock_error)

orvane-log is taken from $ORVANE_LOG, else from the PATH.
"""

import glob
import json
import os
import re
import shutil
import subprocess
from typing import Any, Dict, List, NamedTuple, Optional

FLEET_FORMAT = "orvane-fleet/1"
FLEET_PATTERN = "orvane-fleet-*.json"


class FleetError(Exception):
    """orvane-log fleet ended with a code other than 0: the code (as run's, see
    docs/cli.md) and what it wrote on standard error."""

    def __init__(self, exit_code: int, message: str) -> None:
        super().__init__(f"orvane-log fleet: exit {exit_code}: {message.strip()}")
        self.exit_code = exit_code
        self.message = message


class HostRun(NamedTuple):
    """One host's run of a fleet run: its run id and folder on the host, its clock against
    the coordinator's at the start (offset, known within +- error; None when unmeasured)
    and its summary once the run ended."""

    host: str
    run: str
    folder: Optional[str]
    metadata: Optional[str]
    clock_offset: Optional[float]
    clock_error: Optional[float]
    summary: Optional[Dict[str, Any]]


def read_fleet(path: str) -> List[HostRun]:
    """The hosts of a fleet metadata file (orvane-fleet-*.json), or of the newest one in a
    folder."""
    if os.path.isdir(path):
        found = sorted(glob.glob(os.path.join(path, FLEET_PATTERN)))
        if not found:
            raise FileNotFoundError(f"no {FLEET_PATTERN} in {path}")
        path = found[-1]
    with open(path, encoding="utf-8") as file:
        data = json.load(file)
    if data.get("format") != FLEET_FORMAT:
        raise ValueError(f"{path}: not a fleet metadata file ({FLEET_FORMAT})")
    hosts = []
    for entry in data.get("hosts", []):
        start = (entry.get("clock") or {}).get("start") or {}
        hosts.append(HostRun(entry["host"], entry["run"], entry.get("folder"),
                             entry.get("metadata"), start.get("offset"), start.get("error"),
                             entry.get("summary")))
    return hosts


def tool() -> str:
    """The orvane-log program: $ORVANE_LOG, else the one on the PATH."""
    found = os.environ.get("ORVANE_LOG") or shutil.which("orvane-log")
    if not found:
        raise FileNotFoundError("no orvane-log: set $ORVANE_LOG or put it on the PATH")
    return found


def _fleet(action: str, arguments: List[str], broker: str, token: Optional[str], site: str,
           options: Dict[str, str], timeout: Optional[float]) -> str:
    command = [tool(), "fleet", action, *arguments, "--broker", broker, "--site", site]
    for name, value in options.items():
        command += ["--" + name.replace("_", "-"), value]
    environment = dict(os.environ)
    if token is not None:
        environment["ORVANE_LIVE_TOKEN"] = token  # not on the command line, which others see
    done = subprocess.run(command, capture_output=True, text=True, env=environment,
                          timeout=timeout, check=False)
    if done.returncode != 0:
        raise FleetError(done.returncode, done.stderr)
    return done.stdout


def status(broker: str, token: Optional[str] = None, site: str = "lab",
           timeout: Optional[float] = 120, **options: str) -> str:
    """Each host's state, clock and runs, as the tool prints them. `options`: broker_user,
    broker_password_file, broker_ca, wait."""
    return _fleet("status", [], broker, token, site, options, timeout)


def marker(text: str, broker: str, token: Optional[str] = None, site: str = "lab",
           timeout: Optional[float] = 120, **options: str) -> str:
    """One marker on every running run; each module's position, as the tool prints them."""
    return _fleet("marker", [text], broker, token, site, options, timeout)


def stop(broker: str, token: Optional[str] = None, site: str = "lab",
         timeout: Optional[float] = 300,
         **options: str) -> str:
    """Stops every running run; the summary, as the tool prints it."""
    return _fleet("stop", [], broker, token, site, options, timeout)


def run(fleet_file: str, broker: str, token: Optional[str] = None, folder: str = ".",
        site: str = "lab",
        timeout: Optional[float] = None, **options: str) -> List[HostRun]:
    """Starts every host's run of the fleet file and waits for their ends (a stop from
    elsewhere, or each run's own end); the hosts of the fleet metadata file it wrote."""
    out = _fleet("run", [fleet_file], broker, token, site, {"folder": folder, **options},
                 timeout)
    written = re.search(r"metadata (\S+) \(", out)
    return read_fleet(written.group(1) if written else folder)
