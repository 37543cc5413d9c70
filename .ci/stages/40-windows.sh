# The Windows tree: OrvaneLogger.dll, its programs (orvane-log without its live view) and
# the whole suite built with MinGW-w64 and run under Wine through ctest, including the C
# host that loads the DLL with LoadLibrary and the checks of the DLL's export table and of
# the static runtime.
set -euo pipefail
jobs=${ORVANE_CI_JOBS:-4}
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

# One Wine server for the whole stage, with its services, started with their streams on
# /dev/null: the build lists every test program's tests through Wine, many at once, and
# programs that each have to start a server of their own can fail without a word while
# another one starts; and services started by a listing would hold its output pipe open.
export WINEPREFIX=$PWD/build-win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
{
  [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; }
  wineserver -p && wine wineboot
} </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

cmake --build build-win -j"$jobs"
# Two tests per core, and at least eight: under Wine a test process mostly waits (on Wine's
# start-up, on the module's pace), and the suite's own timeouts allow for a busy machine.
ctest --test-dir build-win -j"${ORVANE_CI_TEST_JOBS:-$((jobs * 2))}" --output-on-failure
