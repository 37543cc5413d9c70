# Lint: every C and C++ file as clang-format writes it (scripts/format.sh --check), and
# clang-tidy's checks of .clang-tidy clean on every file a clang build compiles and on the
# Windows backend's files through the MinGW cross build's compilation database
# (scripts/lint.sh). Either fails the stage on a new finding.
set -euo pipefail
scripts/format.sh --check
scripts/lint.sh build-lint
