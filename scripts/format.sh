#!/usr/bin/env bash
# Formats every C and C++ file of the tree with clang-format and the tree's .clang-format.
#
#   scripts/format.sh           rewrites the files that differ
#   scripts/format.sh --check   changes nothing; lists the files that differ and fails if any
#
# The files are those git tracks (*.c, *.h, *.cpp, *.hpp), so build folders never count.
# CLANG_FORMAT names another clang-format than the one on the PATH.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || {
  echo "format: $format not found (scripts/setup.sh lint installs it)" >&2; exit 2; }

# Regular files only: the Python package holds links to two public headers.
files=()
while IFS= read -r f; do
  [ -f "$f" ] && [ ! -L "$f" ] && files+=("$f")
done < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp')
[ ${#files[@]} -gt 0 ] || { echo "format: no C or C++ files found" >&2; exit 2; }

if [ "$check" -eq 0 ]; then
  "$format" -i --style=file "${files[@]}"
  echo "format: ${#files[@]} files formatted"
  exit 0
fi

differ=()
for f in "${files[@]}"; do
  "$format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
  echo "format: ${#differ[@]} of ${#files[@]} files differ from clang-format (scripts/format.sh formats them):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "format: all ${#files[@]} files as clang-format writes them"
