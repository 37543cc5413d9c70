#!/usr/bin/env bash
# Runs clang-tidy with the tree's .clang-tidy on every C++ file that a build compiles, and
# fails on any finding.
#
#   scripts/lint.sh [BUILD]    BUILD: a build folder (default build-lint), made here with
#                              clang and a compilation database when it has none
#
# The build is made first, since some sources include files that it generates. Only this
# system's backend is compiled, so only its files are checked (on Linux: not src/platform/win32/).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-lint}
jobs=${ORVANE_CI_JOBS:-4}

for tool in clang++ clang-tidy run-clang-tidy; do
  command -v "$tool" >/dev/null || {
    echo "lint: $tool not found (scripts/setup.sh lint installs it)" >&2; exit 2; }
done

if [ ! -f "$build/compile_commands.json" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --build "$build" -j"$jobs" >"$log" 2>&1 || {
  cat "$log" >&2; echo "lint: the build in $build failed" >&2; exit 1; }

# The tree's own files only: not googletest, not generated sources in the build folder.
root=$PWD
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "^$root/(src|sim|tools|bench|tests|fuzz|examples)/" >"$log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E "error: " | grep -v "^Error while processing" | sort -u >&2 || true
  echo "lint: clang-tidy found the problems above (.clang-tidy says which checks run)" >&2
  exit 1
fi
echo "lint: clang-tidy finds nothing in $(grep -c '"file"' "$build/compile_commands.json") files"
