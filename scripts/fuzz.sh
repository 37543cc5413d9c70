#!/bin/sh
# Runs every fuzz target of a build folder for SECONDS each, from a copy of its seed corpus,
# and prints the executions of each. A failure stops with the target's report and the
# input that failed (in the run folder). Usage: scripts/fuzz.sh BUILD_FOLDER [SECONDS]
set -eu
build=$(cd "${1:?usage: scripts/fuzz.sh BUILD_FOLDER [SECONDS]}" && pwd)
seconds=${2:-35}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
run=$(mktemp -d "${TMPDIR:-/tmp}/orvane-fuzz-run-XXXXXX")
for binary in "$build"/fuzz/fuzz_*; do
  target=${binary##*/fuzz_}
  mkdir -p "$run/$target"
  cp "$source_dir/fuzz/corpus/$target"/* "$run/$target"/
  if ! (cd "$run" && "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
        "$run/$target" >"$run/$target.log" 2>&1); then
    tail -n 60 "$run/$target.log"
    echo "fuzz $target: FAILED (input and log in $run)"
    exit 1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/$target.log")
  echo "fuzz $target: $executions executions in ${seconds} s, no failure"
done
rm -rf "$run"
