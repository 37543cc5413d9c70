# The suite under ThreadSanitizer.
set -euo pipefail
jobs=${ORVANE_CI_JOBS:-4}
# One test per core: under ThreadSanitizer the tests that flood a server with requests need
# the cores the flood runs on (on two cores at eight at a time a flood fell short).
test_jobs=$jobs
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DORVANE_TSAN=ON -DORVANE_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs"
# ThreadSanitizer cannot map its shadow memory with the kernel's full address-space
# randomisation on some machines; run without it where setarch can turn it off.
tsan_prefix=()
if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
  tsan_prefix=(setarch "$(uname -m)" -R)
fi
# No sleep at exit: the tool's tests time its exit after the summary, and TSan's default
# second of sleep there would be counted as the tool's.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:atexit_sleep_ms=0 \
  "${tsan_prefix[@]}" ctest --test-dir build-tsan -j"$test_jobs" --output-on-failure
