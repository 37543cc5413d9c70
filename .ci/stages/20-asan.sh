# The suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
jobs=${ORVANE_CI_JOBS:-4}
test_jobs=${ORVANE_CI_TEST_JOBS:-$jobs}
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORVANE_ASAN=ON -DORVANE_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$test_jobs" --output-on-failure
