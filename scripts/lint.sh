#!/usr/bin/env bash
# Runs clang-tidy with the tree's .clang-tidy on every C++ file that a build compiles, and
# fails on any finding.
#
#   scripts/lint.sh [BUILD]    BUILD: a build folder (default build-lint), made here with
#                              clang and a compilation database when it has none
#
# The sources that the build generates are made first (the whole build where a build has
# none of them). The build folder covers only this system's backend; the Windows backend's files (every folder or file named win32,
# and tests/windows/) are checked after it through the MinGW cross build's compilation
# database (BUILD-win32, configured here with cmake/mingw-w64-x86_64.cmake). clang-tidy reads
# those as clang would compile them for x86_64-w64-mingw32, with MinGW's own C++ headers
# (clang would pick the win32-thread ones, which have no std::thread) and without the two
# GCC-only flags of the cross build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-lint}
jobs=${ORVANE_CI_JOBS:-4}

mingw=x86_64-w64-mingw32-g++-posix
for tool in clang++ clang-tidy run-clang-tidy $mingw; do
  command -v "$tool" >/dev/null || {
    echo "lint: $tool not found (scripts/setup.sh lint installs it)" >&2; exit 2; }
done

if [ ! -f "$build/compile_commands.json" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# clang-tidy parses every source as the compiler would (a source that does not compile is a
# finding), so only the sources that the build makes are built first.
if cmake --build "$build" --target help 2>/dev/null | grep -q orvane_generated_sources; then
  targets=(--target orvane_generated_sources)
else
  targets=()
fi
cmake --build "$build" -j"$jobs" "${targets[@]}" >"$log" 2>&1 || {
  cat "$log" >&2; echo "lint: the build in $build failed" >&2; exit 1; }

# The tree's own files only: not googletest, not generated sources in the build folder.
root=$PWD
# Prints the findings of a run whose output is in $log.
findings() {
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E "error: " | grep -v "^Error while processing" | sort -u >&2 || true
}
failed=0
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "^$root/(src|sim|tools|bench|tests|fuzz|examples)/" >"$log" 2>&1; then
  findings
  echo "lint: clang-tidy found the problems above (.clang-tidy says which checks run)" >&2
  failed=1
fi
checked=$(grep -c '"file"' "$build/compile_commands.json")

# The Windows backend. Configuring writes every file its sources include; nothing is built.
cross=$build-win32
cmake -S . -B "$cross" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES=OFF >"$log" 2>&1 || {
  cat "$log" >&2; echo "lint: configuring the cross build in $cross failed" >&2; exit 1; }
mkdir -p "$cross/tidy"
python3 - "$cross/compile_commands.json" "$cross/tidy/compile_commands.json" <<'PY'
import json, sys
gcc_only = {"-fno-gnu-unique", "-fno-keep-inline-dllexport"}
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = " ".join(w for w in entry["command"].split(" ") if w not in gcc_only)
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY
extra=(-extra-arg=--target=x86_64-w64-mingw32 -extra-arg=-nostdinc++)
while read -r folder; do
  case $folder in */include/c++*) extra+=("-extra-arg=-isystem$folder") ;; esac
done < <(echo | $mingw -E -x c++ - -v 2>&1 | sed -n '/<...> search starts/,/End of search/p')
win32="^$root/(src|sim|tools|bench|tests|fuzz|examples)/(.*/)?(win32[/_]|windows/)"
crossChecked=$(grep -cE "\"file\": \"$root/[a-z]+/(.*/)?(win32[/_]|windows/)" "$cross/tidy/compile_commands.json")
if ! run-clang-tidy -p "$cross/tidy" -j "$jobs" -quiet "${extra[@]}" "$win32" >"$log" 2>&1; then
  findings
  echo "lint: clang-tidy found the problems above in the Windows backend" >&2
  failed=1
else
  echo "lint: clang-tidy finds nothing in the Windows backend's $crossChecked files"
fi
[ "$failed" = 0 ] || exit 1
echo "lint: clang-tidy finds nothing in $checked files"
