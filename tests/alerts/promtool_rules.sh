#!/bin/sh
# Checks the shipped alert rules and runs their unit tests with Prometheus' promtool:
#   promtool_rules.sh RULES TESTS
# Exits 77 (which ctest reports as skipped) only when promtool is not installed.
set -eu
if ! command -v promtool >/dev/null 2>&1; then
  echo "skipped: promtool is not installed (Debian's prometheus package has it;" \
    "scripts/setup.sh test installs it)"
  exit 77
fi
promtool check rules "$1"
promtool test rules "$2"
