#!/usr/bin/env bash
# Prints the test page on every supported model through the whole system,
# in draft, normal and best, on plain paper and on one media of each special
# kind the model offers (coated paper, glossy film, transparency, photo
# paper): each run's folder under the output folder gets the printer command
# stream ("printer-stream.prn") and the page the printer printed
# ("printed.png"). DEMO_MODE chooses one print mode (draft, normal, best);
# DEMO_TESTHEADER 1 or 2 stamps the job's settings at the top of each page.
set -euo pipefail
BUILD=${1:-build}
OUT=${DEMO_OUT:-demo-out}
MODES=${DEMO_MODE:-draft normal best}
mkdir -p "$OUT"
export BREVANT_ROOT=$(cd "$OUT" && pwd)/root
mkdir -p "$BREVANT_ROOT/drivers"
cp -a "$BUILD"/drivers/. "$BREVANT_ROOT/drivers/"

if [ ! -x "$BUILD/drivers/demo" ]; then
  echo "The demo program is not built."
  exit 1
fi
# The special media of each model (1-6, in the demo's order of models).
special_media() {
  case $1 in
    2) echo "0x0001 0x1002 0x1004 0xF003" ;;  # the C10 has heavy photo paper
    *) echo "0x0001 0x1002 0x1004 0xD00D" ;;
  esac
}
for model in 1 2 3 4 5 6; do
  for mode in $MODES; do
    for media in 0x0C00 $(special_media "$model"); do
      "$BUILD/drivers/demo" "$OUT/model-$model/$mode-$media" --model "$model" --mode "$mode" --media "$media" \
        ${DEMO_TESTHEADER:+--test-header "$DEMO_TESTHEADER"}
    done
  done
done
# Each job started the status monitor of its model; none is left running.
"$BUILD/drivers/watcher" KillAll
