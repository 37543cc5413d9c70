# The README's test command: a plain build and the whole suite.
set -euo pipefail
jobs=${ORVANE_CI_JOBS:-4}
test_jobs=${ORVANE_CI_TEST_JOBS:-$jobs}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build -j"$test_jobs" --output-on-failure
