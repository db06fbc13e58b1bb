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
# The first run of each model (its first mode, plain paper) also prints the
# test page as a document of drawing calls: document.km, document-stream.prn
# and document.png beside the raster page's files.
FIRST_MODE=${MODES%% *}
for model in 1 2 3 4 5 6; do
  for mode in $MODES; do
    for media in 0x0C00 $(special_media "$model"); do
      document=
      [ "$mode" = "$FIRST_MODE" ] && [ "$media" = 0x0C00 ] && document=--document
      "$BUILD/drivers/demo" "$OUT/model-$model/$mode-$media" --model "$model" --mode "$mode" --media "$media" \
        ${DEMO_TESTHEADER:+--test-header "$DEMO_TESTHEADER"} $document
    done
  done
done
# Each job started the status monitor of its model; none is left running.
"$BUILD/drivers/watcher" KillAll

# Model 1's stream once more, through the language monitor's MLC channel
# path: simprinter serves LPT1 as the printer in a runtime root of its own
# whose "WATCHER.INI" asks for the channel path, and langmon writes the job
# through IOPATHS (CHANLINK starts PORTHOST), then reads the printer's status
# back. Beside printed.png: printed-mlc.png and status.txt.
RUN="$OUT/model-1/$FIRST_MODE-0x0C00"
MLC_ROOT=$(cd "$OUT" && pwd)/root-mlc
rm -rf "$MLC_ROOT"
mkdir -p "$MLC_ROOT/drivers" "$MLC_ROOT/windows" "$MLC_ROOT/pages"
chmod 700 "$MLC_ROOT"
cp -as "$BREVANT_ROOT/drivers/." "$MLC_ROOT/drivers/"
printf '[Common]\nBidi=0100\n\n[CV Simulated Series,LPT1]\nCableTest=0200\n' >"$MLC_ROOT/windows/WATCHER.INI"
export BREVANT_ROOT=$MLC_ROOT
"$BUILD/drivers/simprinter" --lpt LPT1 --jobs 1 --timeout 60 -q -o "$MLC_ROOT/pages" &
SIMPRINTER=$!
for _ in $(seq 200); do
  [ -n "$(find "$MLC_ROOT/run" -type s -name '*LPT1*' 2>/dev/null)" ] && break
  sleep 0.05
done
if ! "$BUILD/host/langmon" --port LPT1 --job "$RUN/printer-stream.prn" >"$RUN/status.txt"; then
  kill "$SIMPRINTER" 2>/dev/null || true
  echo "langmon could not print $RUN/printer-stream.prn through LPT1; see $RUN/status.txt"
  exit 1
fi
wait "$SIMPRINTER"
mv "$(ls "$MLC_ROOT"/pages/job*-page1.png | head -n 1)" "$RUN/printed-mlc.png"
echo "$RUN: printed-mlc.png through the MLC channel path, status.txt"
