#!/usr/bin/env bash
# Prints the test page through the whole system on every supported model:
# each run's folder under the output folder gets the printer command stream
# ("printer-stream.prn") and the page the printer printed ("printed.png").
#
# DEMO_PLAN chooses what is printed:
#   quick (the default): each model prints the test page in normal mode on
#     plain paper and the test page as a document of drawing calls; one
#     model adds a draft page, one a best page and one a page on premium
#     photo paper; model 1's page goes once more through the MLC channel.
#   all: each model prints in draft, normal and best, on plain paper and on
#     one media of each special kind the model offers (coated paper, glossy
#     film, transparency, photo paper), the document on its first run.
# DEMO_MODE chooses one print mode (draft, normal, best) in place of the
# plan's; DEMO_TESTHEADER 1 or 2 stamps the job's settings at the top of
# each page. The models print side by side, each in a runtime root of its
# own (model-N/root), so that their jobs never meet.
set -euo pipefail
BUILD=${1:-build}
OUT=${DEMO_OUT:-demo-out}
PLAN=${DEMO_PLAN:-quick}
case $PLAN in
  quick | all) ;;
  *) echo "DEMO_PLAN must be quick or all, not \"$PLAN\""; exit 2 ;;
esac
if [ ! -x "$BUILD/drivers/demo" ]; then
  echo "The demo program is not built."
  exit 1
fi
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
# The test page's colour layer, painted once a run for each page size and
# read by the run's later pages of that size.
PICTURES=$OUT/test-page-cache
rm -rf "$PICTURES"
DRIVERS=$(cd "$BUILD/drivers" && pwd)

# The special media of each model (1-6, in the demo's order of models).
special_media() {
  case $1 in
    2) echo "0x0001 0x1002 0x1004 0xF003" ;;  # the C10 has heavy photo paper
    *) echo "0x0001 0x1002 0x1004 0xD00D" ;;
  esac
}

# The runs of one model, one a line: MODE MEDIA [--document]. The first
# run prints on plain paper and also prints the document.
model_runs() {
  local model=$1 mode media first
  if [ "$PLAN" = all ]; then
    first=1
    for mode in ${DEMO_MODE:-draft normal best}; do
      for media in 0x0C00 $(special_media "$model"); do
        echo "$mode $media ${first:+--document}"
        first=
      done
    done
    return
  fi
  mode=${DEMO_MODE:-normal}
  echo "$mode 0x0C00 --document"
  if [ -z "${DEMO_MODE:-}" ]; then
    case $model in
      1) echo "draft 0x0C00" ;;
      2) echo "best 0x0C00" ;;
    esac
  fi
  [ "$model" = 3 ] && echo "$mode 0xD00D"
  return 0
}

# One model's runs in its own runtime root, one after the other; the
# status monitors its jobs started are ended with them.
print_model() {
  local model=$1 mode media document
  export BREVANT_ROOT=$OUT/model-$model/root
  # The root is this account's alone whatever the umask (one an earlier
  # run made open is closed): the system refuses a root others can write.
  (umask 077 && mkdir -p "$BREVANT_ROOT/drivers")
  chmod 700 "$BREVANT_ROOT" "$BREVANT_ROOT/drivers"
  cp -asf "$DRIVERS/." "$BREVANT_ROOT/drivers/"
  local status=0
  local run printed log made=" "
  while read -r mode media document; do
    run=$OUT/model-$model/$mode-$media
    log=$(mktemp)
    if ! "$DRIVERS/demo" "$run" --model "$model" --mode "$mode" --media "$media" \
        --test-page-cache "$PICTURES" ${DEMO_TESTHEADER:+--test-header "$DEMO_TESTHEADER"} $document </dev/null \
        | tee "$log"; then
      rm -f "$log"
      status=1
      break
    fi
    # A media that prints another mode in place of the one asked: the run's
    # folder is named for the mode it printed, and a run that repeats one
    # is dropped.
    printed=$(sed -n 's/.* was asked; the media prints \([a-z]*\) instead).*/\1/p' "$log" | head -n 1)
    rm -f "$log"
    if [ -n "$printed" ] && [ "$printed" != "$mode" ]; then
      if [[ $made == *" $printed-$media "* ]]; then
        rm -rf "$run"
        echo "model $model: $mode on media $media prints as $printed, which model-$model/$printed-$media shows"
      else
        rm -rf "$OUT/model-$model/$printed-$media"
        mv "$run" "$OUT/model-$model/$printed-$media"
        echo "model $model: $mode on media $media printed $printed -> model-$model/$printed-$media"
      fi
      mode=$printed
    fi
    made="$made$mode-$media "
  done < <(model_runs "$model")
  "$DRIVERS/watcher" KillAll || true
  return $status
}

pids=()
for model in 1 2 3 4 5 6; do
  print_model "$model" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
if [ $failed -ne 0 ]; then
  echo "The demo failed on some model; see the messages above."
  exit 1
fi

# Model 1's first stream once more, through the language monitor's MLC
# channel path: simprinter serves LPT1 as the printer in a runtime root of
# its own whose "WATCHER.INI" asks for the channel path, and langmon writes
# the job through IOPATHS (CHANLINK starts PORTHOST), then reads the
# printer's status back. Beside printed.png: printed-mlc.png and status.txt.
read -r mode media _ < <(model_runs 1)
RUN="$OUT/model-1/$mode-$media"
MLC_ROOT=$OUT/root-mlc
rm -rf "$MLC_ROOT"
(umask 077 && mkdir -p "$MLC_ROOT/drivers" "$MLC_ROOT/windows" "$MLC_ROOT/pages")
cp -as "$DRIVERS/." "$MLC_ROOT/drivers/"
printf '[Common]\nBidi=0100\n\n[CV Simulated Series,LPT1]\nCableTest=0200\n' >"$MLC_ROOT/windows/WATCHER.INI"
export BREVANT_ROOT=$MLC_ROOT
"$DRIVERS/simprinter" --lpt LPT1 --jobs 1 --timeout 60 -q -o "$MLC_ROOT/pages" &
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
