# The libFuzzer targets, each for a bounded time from the seed corpus in fuzz/corpus (a
# copy: the corpus in the repo is not changed). ORVANE_FUZZ_SECONDS per target (30).
set -euo pipefail
jobs=${ORVANE_CI_JOBS:-4}
seconds=${ORVANE_FUZZ_SECONDS:-30}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ=ON \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_TOOLS=OFF -DORVANE_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$jobs"
scripts/fuzz.sh build-fuzz "$seconds"
