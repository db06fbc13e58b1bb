#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a short time, each from its
# seed corpus in fuzz/corpus/<target>/ (the seeds are copied: what a run
# finds stays out of the tree), and checks that each target's coverage
# reaches into the code it fuzzes, not only its own file.
#
#   scripts/fuzz.sh BUILD-DIR [SECONDS]
set -euo pipefail
BUILD=${1:?usage: fuzz.sh BUILD-DIR [SECONDS]}
SECONDS_EACH=${2:-10}
SRC=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-run-XXXXXX")
# Inputs that fail are kept beside the build.
ARTIFACTS="$BUILD/fuzz-artifacts"
mkdir -p "$ARTIFACTS"
trap 'rm -rf "$WORK"' EXIT
# The tree's top folders, to tell its sources from the system's.
TREE_DIRS=$(cd "$SRC" && find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f|' | sed 's/|$//')

failed=()
for target in "$BUILD"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$WORK/$name"
  mkdir -p "$corpus"
  if [ -d "$SRC/fuzz/corpus/$name" ]; then cp -r "$SRC/fuzz/corpus/$name/." "$corpus/"; fi
  log="$WORK/$name.log"
  if ! "$target" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$ARTIFACTS/$name-" \
       "$corpus" >"$log" 2>&1; then
    echo "$name: FAILED"
    tail -n 40 "$log"
    failed+=("$name")
    continue
  fi
  # Functions covered outside the fuzz folder: the parser's own code. An
  # object taken from a shared compiler cache names its source from the
  # tree that compiled it first ("<that build>/../engine/x.cpp"), so the
  # path is cut to the part inside a tree before it is matched.
  inside=$("$target" -runs=0 -print_coverage=1 "$corpus" 2>&1 |
           grep '^COVERED_FUNC' | grep -oE '[^ ]+:[0-9]+$' | sed -E "s#^$SRC/##; s#^.*/\.\./##" |
           grep -E "^($TREE_DIRS)/" | grep -vc '^fuzz/' || true)
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  if [ "${inside:-0}" -eq 0 ]; then
    echo "$name: no coverage inside the code it fuzzes"
    failed+=("$name")
  else
    echo "$name: $runs runs, $cov, $inside functions covered in the libraries"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi
echo "every fuzz target ran clean"
