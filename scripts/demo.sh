#!/usr/bin/env bash
# Prints the test page on every supported model through the whole system:
# each model's folder under the output folder gets the printer command
# stream ("printer-stream.prn") and the page the printer printed
# ("printed.png"). DEMO_MODE chooses the print mode (draft, normal, best);
# DEMO_TESTHEADER 1 or 2 stamps the job's settings at the top of the page.
set -euo pipefail
BUILD=${1:-build}
OUT=${DEMO_OUT:-demo-out}
MODE=${DEMO_MODE:-normal}
mkdir -p "$OUT"
export BREVANT_ROOT=$(cd "$OUT" && pwd)/root
mkdir -p "$BREVANT_ROOT/drivers"
cp -a "$BUILD"/drivers/. "$BREVANT_ROOT/drivers/"

if [ ! -x "$BUILD/drivers/demo" ]; then
  echo "The demo program is not built."
  exit 1
fi
for model in 1 2 3 4 5 6; do
  "$BUILD/drivers/demo" "$OUT/model-$model" --model "$model" --mode "$MODE" \
    ${DEMO_TESTHEADER:+--test-header "$DEMO_TESTHEADER"}
done
