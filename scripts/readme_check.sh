#!/usr/bin/env bash
# Runs the README's command blocks that print, show or serve, as a newcomer
# types them, each block in a folder of its own on fresh runtime roots, and
# fails when a command fails, a block leaves a program running or a block
# does not leave what it says it makes.
#
#   scripts/readme_check.sh BUILD [README]
#
# "build/" in a command stands for BUILD and "/tmp/" for a scratch folder;
# the files a block names as examples (job.prn, INPUT.png, picture.png, a
# job for the pipe, the job a serving printer waits for) come from what the
# blocks before it made. Blocks of the build, CI, benchmarks and fuzzing,
# and INI contents, are not commands to run.
set -uo pipefail

usage() { echo "usage: readme_check.sh BUILD [README]  (BUILD: a build folder holding drivers/ and host/)"; }
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  ""|-*) usage >&2; exit 2 ;;
esac
if [ $# -gt 2 ] || [ ! -d "$1/drivers" ] || [ ! -d "$1/host" ]; then
  echo "readme_check: $1: not a build folder (no drivers/ and host/ in it)" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd)
README=${2:-$(dirname "$0")/../README.md}
if [ ! -r "$README" ]; then
  echo "readme_check: $README: cannot be read" >&2
  exit 2
fi
README=$(cd "$(dirname "$README")" && pwd)/$(basename "$README")
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/readme-check.XXXXXX")
chmod 700 "$SCRATCH"
SHARED=$SCRATCH/shared
mkdir -p "$SHARED" "$SCRATCH/tmp"
FAILED=0
# Each wait for a program has a bound; sanitized builds on two cores are slow.
WAIT_SECONDS=${README_CHECK_WAIT:-120}

fail() {
  echo "readme_check: $*" >&2
  FAILED=1
}

# The processes whose runtime root lies below the scratch folder (programs
# the blocks started, and monitors their jobs started), by PID.
scratch_processes() {
  grep -ls "$SCRATCH/" /proc/[0-9]*/environ 2>/dev/null | sed -E 's#/proc/([0-9]+)/environ#\1#' | grep -vx "$$"
}

# Ends what is left of a block: a monitor started by a job ends as its root
# goes; anything still there after a while is killed and named.
end_leftovers() {
  local block=$1 pid left
  for _ in $(seq 60); do
    left=$(scratch_processes)
    [ -z "$left" ] && return
    sleep 0.5
  done
  for pid in $left; do
    fail "the block at README line $block left $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") running"
    kill "$pid" 2>/dev/null
  done
}

# Waits until `test` (a command) succeeds; false after the bound.
wait_for() {
  local i
  for ((i = 0; i < WAIT_SECONDS * 10; ++i)); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

socket_of() { find "$1/run" -type s -name "$2" 2>/dev/null | grep -q .; }

# A command line of the README as this machine runs it: a synopsis's
# optional parts ([...]) left out, /tmp/ and build/ replaced (in that order:
# a build folder may itself lie under /tmp).
as_run() {
  sed -E -e ':a' -e 's/ ?\[[^][]*\]//' -e 'ta' \
      -e "s#/tmp/#$SCRATCH/tmp/#g" -e "s#(^|[ ;=(])build/#\\1$BUILD/#g" <<<"$1"
}

# The blocks: indented lines after a blank line, continuation lines joined.
# Each block comes out as its README line number and its lines, separated
# by a line "--".
blocks() {
  awk '/^    /{ if (!inb) { if (n++) print "--"; print NR }; inb = 1
                 line = substr($0, 5)
                 if (line ~ /^ +[[#]/) { if (line ~ /^ +\[/) { sub(/^ +/, " ", line); joined = joined line }; next }
                 if (joined != "") print joined; joined = line; next }
       { if (inb && joined != "") { print joined; joined = "" }; inb = 0 }
       END { if (joined != "") print joined }' "$README"
}

# Files a block names as examples, from what earlier blocks made.
provide() {
  local text=$1
  case $text in *job.prn*) cp "$SHARED/job.prn" job.prn ;; esac
  case $text in *INPUT.png*) cp "$SHARED/picture.png" INPUT.png ;; esac
  case $text in *picture.png*) cp "$SHARED/picture.png" picture.png ;; esac
  # A job the spooler kept for the printer on LPT1, which nobody served.
  case $text in *"--port LPT1:"*)
    mkdir -p "$BREVANT_ROOT/run/printer/lpt1"
    chmod -R go-rwx "$BREVANT_ROOT"
    cp "$SHARED/job.prn" "$BREVANT_ROOT/run/printer/lpt1/job-7.prn" ;;
  esac
}

# Runs one line of a block in the block's shell, with what the line needs
# from its surroundings: a printer serving a port is waited for, a program
# that waits for a job is given one.
run_line() {
  local line=$1 run root
  run=$(as_run "$line")
  root=${BREVANT_ROOT:-}
  case $line in
    *"--pipe NAME"*)
      # Waits for one job on the pipe: the job a block before printed.
      eval "${run%%#*} &"
      local server=$!
      wait_for 'socket_of "$BREVANT_ROOT" NAME' || fail "simprinter --pipe NAME did not listen"
      perl -MIO::Socket::UNIX -e '
        my $s = IO::Socket::UNIX->new(Peer => $ARGV[0]) or die "connect: $!";
        open(my $f, "<:raw", $ARGV[1]) or die "$ARGV[1]: $!";
        local $/; my $job = <$f>; print {$s} $job; close $s;' \
        "$(find "$BREVANT_ROOT/run" -type s -name NAME | head -n 1)" job.prn || fail "cannot write to the pipe NAME"
      wait "$server" || { fail "line failed: $line"; return; }
      return ;;
    *"--lpt LPT1 --fault"*)
      # Serves LPT1 with a planned fault: a two-page job through the port,
      # the paper loaded (the control file written) as the fault comes.
      eval "${run%%#*} &"
      local server=$!
      wait_for 'socket_of "$BREVANT_ROOT" "*LPT1*"' || fail "simprinter --lpt did not serve LPT1"
      # Written before the fault comes, it loads the paper when it comes.
      : >faults.txt
      "$BUILD/host/prnadmin" add Feeder LPT1: "CV Brevant B87 Printer" >/dev/null || fail "cannot add a printer"
      "$BUILD/host/langmon" --job "$SHARED/two-pages.prn" --port LPT1 --timeout 60 >langmon.out 2>&1 ||
        fail "the job through LPT1 failed: $(cat langmon.out)"
      wait "$server" || { fail "line failed: $line"; return; }
      return ;;
  esac
  local command=${run%%#*}
  command=${command%"${command##*[![:space:]]}"}
  case $command in
    wait)
      # Bounded: a program that never ends fails the block.
      wait_for '[ -z "$(jobs -pr)" ]' || fail "a program of the block runs on after: $line"
      ;;
    *"&")
      eval "$command"
      # A program started in the background is waited for until it is up
      # (or has ended).
      local started=$! ready=
      case $line in
        *"simprinter"*"--lpt LPT1"*) ready='socket_of "$BREVANT_ROOT" "*LPT1*"' ;;
        *jobmate*) ready='grep -q "^jobmate: windows here are headless" block.out' ;;
        *confview*) ready='grep -q "^confview: windows here are headless" block.out' ;;
        *watcher*)
          local r=${run##*BREVANT_ROOT=}
          [ "$r" = "$run" ] && r=$BREVANT_ROOT || r=${r%% *}
          ready="grep -qs VglWndHandles '$r/windows/WATCHER.INI'" ;;
      esac
      if [ -n "$ready" ]; then
        wait_for "$ready || ! kill -0 $started 2>/dev/null"
        eval "$ready" || fail "not up: $line"
      fi
      # The root's first printer is its default: Print has a printer.
      case $line in
        *confview*) grep -q 'on the default printer "Office"' block.out || fail "confview has no default printer" ;;
      esac
      ;;
    *)
      eval "$run" || fail "line failed (exit $?): $line"
      ;;
  esac
}

# What each block leaves, by its first command: files that must be there.
check_outputs() {
  local first=$1 f
  local -a want=()
  case $first in
    *"demo OUTDIR"*) want=(OUTDIR/printer-stream.prn OUTDIR/printed.png) ;;
    *"BREVANT_ROOT=/tmp/office"*) want=(sheet.png out/printed.png out/document.png out/document-2.png) ;;
    *refina2png*) want=(OUTPUT.png) ;;
    *"demo out --mode draft"*) want=(out/printer-stream.prn pages/job1-page1.png) ;;
    *"simprinter -o out --inks"*) want=(out/page-1.png out/page-1-k.png out/page-1-c.png) ;;
    *"--fault paper-out@2"*) want=(out/job1-page1.png out/job1-page2.png) ;;
    *ipp2png*) want=(page.png) ;;
    *halftone2png*) want=(out-print.png) ;;
  esac
  for f in "${want[@]}"; do [ -s "$f" ] || fail "the block at README line $2 left no $f"; done
}

# Keeps what later blocks use as their example files.
harvest() {
  [ -s OUTDIR/printer-stream.prn ] && cp OUTDIR/printer-stream.prn "$SHARED/job.prn"
  [ -s sheet.png ] && cp sheet.png "$SHARED/picture.png"
  [ -s out/document-stream.prn ] && cp out/document-stream.prn "$SHARED/two-pages.prn"
  [ -s OUTDIR/root/drives/c/PstHT1.ipp ] && cp OUTDIR/root/drives/c/PstHT1.ipp "$SHARED/"
  return 0
}

run_block() {
  local number=$1
  shift
  local first=$1 dir=$SCRATCH/block-$number
  case $first in
    make\ * | cmake\ * | ctest\ * | "bash scripts/"* | "["*) return ;;
  esac
  case " ${README_CHECK_ONLY:-$number} " in *" $number "*) ;; *) return ;; esac
  echo "readme_check: README line $number: $first"
  mkdir -p "$dir"
  local started=$SECONDS
  (
    cd "$dir" || exit 1
    # A newcomer's shell: no runtime root given, so the default one, fresh.
    unset BREVANT_ROOT BREVANT_LAN
    export XDG_DATA_HOME=$dir/data
    mkdir -p "$XDG_DATA_HOME"
    BREVANT_ROOT=$XDG_DATA_HOME/brevant
    provide "$*"
    # The image dumps' settings (an INI block of the README) are on for the
    # demo's own root, whose dumps the ipp2png block shows.
    case $first in
      *"demo OUTDIR"*)
        mkdir -p OUTDIR/root/windows
        chmod 700 OUTDIR/root
        awk '/^    \[Common\]/{p=1} p&&/^    /{print substr($0,5); next} p{exit}' "$README" >OUTDIR/root/windows/WATCHER.INI ;;
      *ipp2png*)
        mkdir -p drives/c
        cp "$SHARED/PstHT1.ipp" drives/c/ ;;
    esac
    for line in "$@"; do run_line "$line"; done
    if ! wait_for '[ -z "$(jobs -pr)" ]'; then
      fail "the block at README line $number leaves programs running: $(jobs -r)"
      kill $(jobs -pr) 2>/dev/null
    fi
    wait
    check_outputs "$first" "$number"
    harvest
    exit $FAILED
  ) >"$dir/block.out" 2>&1 </dev/null
  local status=$?
  # Roots go first: a monitor a job started ends with its root.
  find "$dir" -mindepth 1 -maxdepth 2 \( -name root -o -name data \) -type d -exec rm -rf {} + 2>/dev/null
  rm -rf "$SCRATCH/tmp"/*
  end_leftovers "$number"
  echo "readme_check: README line $number took $((SECONDS - started)) s"
  if [ $status -ne 0 ]; then
    FAILED=1
    echo "readme_check: the block at README line $number failed; what it said:" >&2
    sed 's/^/    /' "$dir/block.out" >&2
  fi
}

block=()
while IFS= read -r text; do
  if [ "$text" = "--" ]; then
    run_block "${block[@]}"
    block=()
  else
    block+=("$text")
  fi
done < <(blocks)
[ ${#block[@]} -gt 0 ] && run_block "${block[@]}"

if [ $FAILED -eq 0 ]; then
  rm -rf "$SCRATCH"
  echo "readme_check: every command block of the README ran"
else
  echo "readme_check: kept for a look: $SCRATCH" >&2
fi
exit $FAILED
