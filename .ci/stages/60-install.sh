# Install into a temporary prefix (the Python package too), then build two small hosts
# against that copy alone, one through the CMake package and one through pkg-config (found
# once through LD_LIBRARY_PATH and once through the rpath the README shows), run them
# against the installed simulated module, and run a Python session on the installed
# package.
set -euo pipefail
jobs=${ORVANE_CI_JOBS:-4}
build=${ORVANE_INSTALL_BUILD:-build}
cmake -S . -B "$build" -DORVANE_INSTALL_PYTHON=ON >/dev/null
cmake --build "$build" -j"$jobs"

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in lib/libOrvaneLogger.so lib/libOrvaneLogger.so.0 include/OrvaneLogger/orvane.h \
  include/OrvaneLogger/orvane_export.h include/OrvaneLogger/orvane_version.h \
  lib/cmake/OrvaneLogger/OrvaneLoggerConfig.cmake lib/pkgconfig/orvanelogger.pc \
  bin/orvane-log bin/orvane-sim share/doc/OrvaneLogger/LICENSE; do
  [ -e "$prefix/$f" ] || { echo "install: $f is missing" >&2; exit 1; }
done
# The service's unit and its example settings, where the build has the service.
if "$prefix/bin/orvane-log" serve --help >/dev/null 2>&1 &&
  ! "$prefix/bin/orvane-log" serve --help | grep -q "not available in this build"; then
  unit=$prefix/lib/systemd/system/orvane-log.service
  for f in "$unit" "$prefix/etc/orvane-log/serve.conf"; do
    [ -e "$f" ] || { echo "install: $f is missing" >&2; exit 1; }
  done
  grep -q "^ExecStart=$prefix/bin/orvane-log serve " "$unit" &&
    grep -q "^EnvironmentFile=$prefix/etc/orvane-log/serve.conf" "$unit" ||
    { echo "install: the unit does not name the installed program and settings:" >&2; cat "$unit" >&2; exit 1; }
  if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify "$unit" 2>&1 | grep -v "^$" >&2 || true
  fi
fi

# The installed simulated module, on a loopback address of this run's own.
address=127.60.$(($$ % 250 + 1)).1
"$prefix/bin/orvane-sim" --address "$address" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  "$prefix/bin/orvane-log" info --address "$address" >/dev/null 2>&1 && break
  sleep 0.1
done

# Checks that a consumer loads the installed library and reports the module's defaults.
run_consumer() {
  local name=$1 program=$2
  if ! ldd "$program" | grep -q "$prefix/lib/libOrvaneLogger.so"; then
    echo "install: $name does not load the installed library:" >&2
    ldd "$program" >&2
    exit 1
  fi
  local out
  out=$("$program" "$address")
  echo "$name: $(echo "$out" | tr '\n' ' ')"
  echo "$out" | grep -q '^version ' && echo "$out" | grep -q '^channels 8' ||
    { echo "install: $name printed: $out" >&2; exit 1; }
}

# CMake: find_package(OrvaneLogger) from the prefix, and nothing from the build tree.
cmake -S tests/install/cmake-consumer -B "$work/cmake-consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/cmake.log"
grep -q "OrvaneLogger package: $prefix/" "$work/cmake.log" ||
  { cat "$work/cmake.log" >&2; echo "install: the package was not found in $prefix" >&2; exit 1; }
cmake --build "$work/cmake-consumer" >/dev/null
run_consumer cmake-consumer "$work/cmake-consumer/cmake-consumer"

# pkg-config: a C host compiled with the flags of orvanelogger.pc.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
flags=$(pkg-config --cflags --libs orvanelogger)
cc -std=c99 -Wall -Werror tests/install/pkg-config-consumer/consumer.c $flags \
  -o "$work/pkg-config-consumer"
LD_LIBRARY_PATH=$prefix/lib run_consumer pkg-config-consumer "$work/pkg-config-consumer"
cc -std=c99 -Wall -Werror tests/install/pkg-config-consumer/consumer.c $flags \
  -Wl,-rpath,"$prefix/lib" -o "$work/pkg-config-rpath"
run_consumer pkg-config-rpath "$work/pkg-config-rpath"

# Python: the installed package loads the installed library and starts the installed
# simulated module, with nothing set but the folder of the package.
site=$(find "$prefix/lib" -type d -name site-packages | head -n1)
[ -f "$site/orvanelogger/_installed.py" ] || { echo "install: no Python package in $prefix" >&2; exit 1; }
out=$(cd "$work" && env -u ORVANE_LIB -u ORVANE_SIM PYTHONPATH="$site" /usr/bin/python3 -c "
import orvanelogger as ol, sys
with ol.SimulatedModule(sys.argv[1]) as sim, ol.Module(sim.address) as m:
    print(ol.library_path(), m.scan_settings().channels)
" "127.61.$(($$ % 250 + 1)).1")
echo "python: $out"
case $out in
  "$prefix"/lib/libOrvaneLogger.so*" 8") ;;
  *) echo "install: the Python package did not use the installed library: $out" >&2; exit 1 ;;
esac
echo "install: the installed copy works through both packages and from Python"
