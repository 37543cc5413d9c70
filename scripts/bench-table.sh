#!/usr/bin/env bash
# Runs every benchmark of a build and rewrites the table of figures in docs/benchmarks.md
# (between its two marker lines) with what they printed, beside their baselines.
#
#   scripts/bench-table.sh BUILD            short settings (each bench's --quick): minutes
#   scripts/bench-table.sh BUILD --full     the benches' own settings: the figures to quote
#
# A benchmark joins the table by following the convention that docs/benchmarks.md
# describes under "How a benchmark joins the table": an executable named *-bench (in the
# build folder, or *-bench.* in bench/ of the source tree) that takes --figures (and
# --quick) and prints one line per figure:
#   figure<TAB>name<TAB>what it measures<TAB>baseline<TAB>result<TAB>ratio<TAB>notes
# Other lines are passed over. A bench that exits with a status other than 0 (a data check
# failed) is named under the table, and this script then fails too.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/bench-table.sh BUILD [--full]" >&2; exit 2; }
[ $# -ge 1 ] || usage
build=$(cd "$1" && pwd) || usage
full=0
case "${2:-}" in
  --full) full=1 ;;
  "") ;;
  *) usage ;;
esac

# ORVANE_BENCH_DOC names another file to rewrite (the tests of this script use it).
doc=${ORVANE_BENCH_DOC:-docs/benchmarks.md}
begin='<!-- bench-table:begin -->'
end='<!-- bench-table:end -->'
grep -qxF "$begin" "$doc" && grep -qxF "$end" "$doc" || {
  echo "bench-table: $doc lacks the lines $begin and $end" >&2; exit 2; }

benches=()
while IFS= read -r path; do benches+=("$path"); done < <(
  { find "$build" -type f -perm -u+x -name '*-bench' -not -path '*/CMakeFiles/*'
    find bench -maxdepth 2 -type f -perm -u+x -name '*-bench.*'; } | sort -u)
[ ${#benches[@]} -gt 0 ] || { echo "bench-table: no benchmark found in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVANE_BUILD_DIR="$build"
settings=(--figures)
[ "$full" -eq 1 ] || settings+=(--quick)
# The stall section of orvane-bench holds the disk through the tests' stall library, which
# has to be preloaded; it runs on its own so that the library never lies under the others.
shim="$build/tests/stall/liborvane_stall_shim.so"

failed=()
run() {  # run NAME OUTPUT [ENV...] -- COMMAND...
  local name=$1 out=$2; shift 2
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  echo "bench-table: $name: $*" >&2
  local status=0
  env "${envs[@]+"${envs[@]}"}" "$@" >"$out" 2>"$out.err" || status=$?
  [ "$status" -eq 0 ] || failed+=("$name: status $status from $*")
}

for bench in "${benches[@]}"; do
  name=$(basename "$bench")
  out="$work/$name.out"
  if [ "$name" = orvane-bench ] && [ -f "$shim" ]; then
    others=$("$bench" --help | sed -n 's/.*--only SECTIONS  comma-separated: //p' | sed 's/,stall//')
    run "$name" "$out.1" -- "$bench" "${settings[@]}" --only "$others"
    run "$name stall" "$out.2" "LD_PRELOAD=$shim" -- "$bench" "${settings[@]}" --only stall
    cat "$out.1" "$out.2" >"$out"
  else
    run "$name" "$out" -- "$bench" "${settings[@]}"
  fi
  # The bench's figures, with its name in front.
  awk -F '\t' -v bench="$name" '$1 == "figure" && NF >= 7 {
      printf "%s", bench; for (i = 2; i <= 7; ++i) printf "\t%s", $i; printf "\n" }' \
    "$out" >>"$work/figures"
done
touch "$work/figures"

machine="$(nproc) hardware threads, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -1), kernel $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)"
{
  echo "$begin"
  echo
  echo "Made by \`scripts/bench-table.sh\` $( [ "$full" -eq 1 ] && echo "with the benches' own settings" || echo "with short settings (--quick)") on $(date -u '+%Y-%m-%d %H:%M UTC'); $machine."
  echo
  echo "| bench | figure | what it measures | baseline | result | ratio | notes |"
  echo "|---|---|---|--:|--:|--:|---|"
  # Markdown cells: a bar inside a cell is escaped.
  sed 's/|/\\|/g' "$work/figures" | awk -F '\t' '{
      printf "|"; for (i = 1; i <= 7; ++i) printf " %s |", $i; printf "\n" }'
  echo
  if [ ${#failed[@]} -gt 0 ]; then
    for f in "${failed[@]}"; do echo "- checks FAILED: $f"; done
  else
    echo "Every data check of every bench held."
  fi
  echo
  echo "$end"
} >"$work/table"

awk -v begin="$begin" -v end="$end" -v table="$work/table" '
  $0 == begin { while ((getline line < table) > 0) print line; skip = 1; next }
  $0 == end { skip = 0; next }
  !skip { print }' "$doc" >"$work/doc"
cp "$work/doc" "$doc"
echo "bench-table: $(wc -l <"$work/figures") figures written to $doc" >&2
[ ${#failed[@]} -eq 0 ]
