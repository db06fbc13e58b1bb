#!/usr/bin/env bash
# After a sanitized test run that failed: runs once more each test program
# whose only trouble was LeakSanitizer's own tracer crashing at the
# program's exit after every one of its tests passed ("Tracer caught
# signal"), and says so. Any other failure stands: nothing else is run
# again, and the exit code is 1.
#
#   scripts/tracer_rerun.sh BUILD
set -uo pipefail

case "${1:-}" in
  -h|--help) echo "usage: tracer_rerun.sh BUILD  (a build folder whose last ctest run failed)"; exit 0 ;;
  ""|-*) echo "usage: tracer_rerun.sh BUILD" >&2; exit 2 ;;
esac
build=$1
failed=$build/Testing/Temporary/LastTestsFailed.log
log=$build/Testing/Temporary/LastTest.log
if [ ! -s "$failed" ] || [ ! -r "$log" ]; then
  echo "tracer_rerun: $failed: no failed tests of a test run to look at (the build failed?)" >&2
  exit 1
fi

# The output of test NAME in the run's log.
output_of() {
  awk -v name="$1" '
    $0 ~ "^[0-9]+/[0-9]+ Testing: " name "$" { on = 1; next }
    on && /^<end of output>$/ { exit }
    on { print }' "$log"
}

again=()
while IFS=: read -r _ name; do
  out=$(output_of "$name")
  if grep -q '^\[  PASSED  \] ' <<<"$out" && ! grep -q '^\[  FAILED  \] ' <<<"$out" &&
     grep -q 'Tracer caught signal' <<<"$out"; then
    again+=("$name")
  else
    echo "tracer_rerun: $name failed: it is not run again" >&2
    exit 1
  fi
done <"$failed"

for name in "${again[@]}"; do
  echo "tracer_rerun: $name: every test passed, then LeakSanitizer's tracer crashed at the program's exit" \
       "(\"Tracer caught signal\"): it runs once more"
  ctest --test-dir "$build" --output-on-failure --no-tests=error -R "^${name}\$" || exit 1
done
