#!/bin/sh
# Runs every fuzz target of a build folder for SECONDS each, from a copy of its seed corpus,
# and prints the executions of each. The targets run side by side, as many at a time as
# ORVANE_CI_JOBS says (default: the processors this process may use), each on one core. A
# failure ends with the target's report and the input that failed (in the run folder).
# Usage: scripts/fuzz.sh BUILD_FOLDER [SECONDS]
set -eu
build=$(cd "${1:?usage: scripts/fuzz.sh BUILD_FOLDER [SECONDS]}" && pwd)
seconds=${2:-35}
jobs=${ORVANE_CI_JOBS:-$(nproc)}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
run=$(mktemp -d "${TMPDIR:-/tmp}/orvane-fuzz-run-XXXXXX")

# One target, its outcome in $run/TARGET.status (0 when it found nothing).
fuzz_one() {
  binary=$1 target=$2
  status=0
  (cd "$run" && "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    "$run/$target" >"$run/$target.log" 2>&1) || status=$?
  echo "$status" >"$run/$target.status"
}

targets=
running=0
for binary in "$build"/fuzz/fuzz_*; do
  target=${binary##*/fuzz_}
  targets="$targets $target"
  mkdir -p "$run/$target"
  cp "$source_dir/fuzz/corpus/$target"/* "$run/$target"/
  fuzz_one "$binary" "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

failed=0
for target in $targets; do
  if [ "$(cat "$run/$target.status")" != 0 ]; then
    tail -n 60 "$run/$target.log"
    echo "fuzz $target: FAILED (input and log in $run)"
    failed=1
    continue
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/$target.log")
  echo "fuzz $target: $executions executions in ${seconds} s, no failure"
done
[ "$failed" = 0 ] || exit 1
rm -rf "$run"
