#!/bin/sh
# Runs the C host against the simulated module, both Windows programs under Wine:
#   run_dll_host.sh BIN_FOLDER ADDRESS DRIVE_D_FOLDER
# The module listens on ADDRESS with the standard ports; the host logs into D:\dll-host
# (DRIVE_D_FOLDER is the Linux folder that D: maps to) and checks D:\Debug\execption.txt.
set -u
bin=$1 address=$2 drive=$3
rm -rf "$drive/dll-host"
mkdir -p "$drive/Debug"
out=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$out"' EXIT
wine "$bin/orvane-sim.exe" --address "$address" </dev/null >"$out/sim.txt" 2>&1 &
sim=$!
for i in $(seq 1 200); do
    grep -q listening "$out/sim.txt" && break
    sleep 0.1
done
grep -q listening "$out/sim.txt" || { echo "the simulated module did not start:"; cat "$out/sim.txt"; exit 1; }
wine "$bin/dll_host.exe" "$address" 'D:\dll-host' </dev/null
