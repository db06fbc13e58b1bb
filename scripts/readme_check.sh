#!/usr/bin/env bash
# Runs the README's command blocks as a person types them: every block
# whole, in the README's order, each in a new shell in one working folder
# that stands for the project folder, so that the files a block makes are
# there for the blocks after it. Fails when a command fails, a program a
# block starts runs on after the block, or a block does not leave what it
# says it makes.
#
#   scripts/readme_check.sh BUILD [README]
#
# Blocks that share no file or folder (a path the README names, other than
# the build's and scripts') run side by side: a block starts once every
# earlier block that names one of its paths has ended, so a block that
# needs what another made runs after it. Blocks tied by paths, directly or
# through others, form a run with a default root of its own.
#
# Nothing of a block's text is changed but its paths: "build" in the working
# folder is a link to BUILD, and "/tmp/" stands for a scratch folder (a
# person's /tmp holds the roots of other runs). A new shell is a newcomer's:
# no BREVANT_ variable is set, and the default runtime root is a fresh one.
# A block runs as a person pastes it: its lines back to back, with no wait
# of the check's between them, so a program started in the background (a
# printer, a window program) may still be starting when the next line
# runs. The blocks run as the account and under the umask of whoever runs
# the check, as a person's paste does. Not run: the blocks that build and test (make, scripts/setup.sh), a
# synopsis (a line with an optional part "[-...]") and the contents of a
# file (a block that begins with an INI section), which are no commands.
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
# The README's roots lie under /tmp, as a person's do: a TMPDIR deeper than
# a test root may lie (120 characters) would lengthen each of them past the
# system's fixed-size names, so the scratch folder is then made in /tmp.
scratch_parent=${TMPDIR:-/tmp}
[ ${#scratch_parent} -le 120 ] || scratch_parent=/tmp
SCRATCH=$(mktemp -d "$scratch_parent/readme-check.XXXXXX")
chmod 700 "$SCRATCH"
WORK=$SCRATCH/work
mkdir -p "$WORK" "$SCRATCH/tmp"
ln -s "$BUILD" "$WORK/build"
FAILED=0
# Each wait has a bound; sanitized builds on two cores are slow.
WAIT_SECONDS=${README_CHECK_WAIT:-120}

fail() {
  echo "readme_check: $*" >&2
  FAILED=1
}

# The processes whose environment names the scratch folder (what the blocks
# started, and what the system started for them), by PID.
scratch_processes() {
  grep -ls "$SCRATCH/" /proc/[0-9]*/environ 2>/dev/null | sed -E 's#/proc/([0-9]+)/environ#\1#' | grep -vx "$$"
}

# The blocks: runs of lines indented by four blanks, each line as
# "README-LINE<TAB>TEXT", a line "--" between blocks.
blocks() {
  awk '/^    / { if (!inb && n++) print "--"; inb = 1; print NR "\t" substr($0, 5); next }
       { inb = 0 }' "$README"
}

# Whether a block is run, by its lines.
runs() {
  local first=${1%%$'\n'*}
  case ${first#*$'\t'} in
    make\ * | "bash scripts/"* | "["*) return 1 ;;
  esac
  [[ $1 != *' [-'* ]]
}

# What a block leaves, by a text of it: files that it must have made.
wanted_outputs() {
  case $1 in
    *"prnadmin properties"*) echo sheet.png out/printed.png out/document.png out/document-2.png ;;
  esac
  case $1 in *refina2png*) echo sheet-2x.png ;; esac
  case $1 in *"demo out --mode draft"*) echo out/printer-stream.prn pages/job1-page1.png ;; esac
  case $1 in *"--inks"*) echo inks/page-1.png inks/page-1-k.png inks/page-1-c.png ;; esac
  case $1 in *"--port LPT1:"*) echo kept/job-*-page-1.png ;; esac
  case $1 in *"--pipe NAME"*) echo piped/page-1.png ;; esac
  case $1 in *"--fault paper-out@2"*) echo held/job1-page1.png held/job1-page2.png ;; esac
  case $1 in *ipp2png*) echo page.png ;; esac
  case $1 in *halftone2png*) echo halftoned-print.png ;; esac
  case $1 in *"confview >confview.txt"*) echo jobmate.txt confview.txt ;; esac
}

# The shell functions a block's shell has beside its lines: they only wait
# and report, and none of them is named by the README.
prelude() {
  cat <<EOF
cd "$WORK" || exit 1
for __v in \$(compgen -e); do case \$__v in BREVANT_*) unset "\$__v" ;; esac; done
export XDG_DATA_HOME="$1"
__wait=$WAIT_SECONDS
EOF
  cat <<'EOF'
__failed=0
__line=0
__fail() { echo "readme_check: README line $__line failed (exit $1)" >&2; __failed=1; }
trap '__fail $?' ERR
# The block's own programs end by themselves (after its `wait`, or a
# program's end request): a program left running fails the block.
__end() {
  local i
  for ((i = 0; i < __wait * 10; ++i)); do
    [ -z "$(jobs -pr)" ] && exit $__failed
    sleep 0.1
  done
  echo "readme_check: the block leaves programs running: $(jobs -r | tr '\n' ' ')" >&2
  kill $(jobs -pr) 2>/dev/null
  exit 1
}
EOF
}

# The block's shell script: its lines as they stand (with /tmp/ the scratch
# folder's), each preceded by its README line number for the reports. The
# lines of a here-document are left as they are.
script_of() {
  local number text heredoc= tmp="$SCRATCH/tmp/"
  while IFS=$'\t' read -r number text; do
    text=${text//\/tmp\//$tmp}
    if [ -n "$heredoc" ]; then
      printf '%s\n' "$text"
      [ "$text" = "$heredoc" ] && heredoc=
      continue
    fi
    printf '__line=%s\n%s\n' "$number" "$text"
    # A here-document (not a here-string, <<<) runs to its delimiter line.
    if [[ $text =~ (^|[^<])\<\<-?[[:space:]]*[\'\"]?([A-Za-z_]+) ]]; then
      heredoc=${BASH_REMATCH[2]}
    fi
  done <<<"$1"
  echo "__end"
}

run_block() {
  local lines=$1 data=$2 first number text started
  IFS=$'\t' read -r number first <<<"$(head -n 1 <<<"$lines")"
  runs "$lines" || return 0
  text=$(cut -f2- <<<"$lines")
  case " ${README_CHECK_ONLY:-$number} " in *" $number "*) ;; *) return 0 ;; esac
  echo "readme_check: README line $number: $first"
  local out=$SCRATCH/block-$number.out sh=$SCRATCH/block-$number.sh
  mkdir -p "$data"
  { prelude "$data"; script_of "$lines"; } >"$sh"
  touch "$SCRATCH/block-$number.start"
  started=$SECONDS
  # The bound ends the block's shell and what it started in the background.
  timeout -k 5 $((WAIT_SECONDS * 2)) bash --noprofile --norc "$sh" >"$out" 2>&1 </dev/null
  local status=$?
  echo "readme_check: README line $number took $((SECONDS - started)) s"
  [ $status -eq 124 ] && echo "readme_check: the block did not end within $((WAIT_SECONDS * 2)) s" >>"$out"
  local f found
  local -a wanted
  read -r -a wanted <<<"$(wanted_outputs "$text")"
  for f in "${wanted[@]}"; do
    # Made by this block: newer than its start, and not empty.
    found=$(cd "$WORK" && find $f -newer "$SCRATCH/block-$number.start" -size +0 2>/dev/null | head -n 1)
    [ -n "$found" ] || { echo "readme_check: the block left no $f" >>"$out"; status=1; }
  done
  if [ $status -ne 0 ]; then
    FAILED=1
    echo "readme_check: the block at README line $number failed; what it said:" >&2
    sed 's/^/    /' "$out" >&2
  fi
}

# The paths a block names, as the files and folders that tie it to other
# blocks: the first folder of a relative path, /tmp/NAME of a scratch one,
# a bare name that some block uses as a folder (a program's output folder,
# "demo out"); comments, the build's and the scripts' paths left out. With
# "folders", only the first folders of relative paths. Into PATHS, without
# a process of its own: forks are slow on a loaded machine.
declare -A FOLDERS=()
PATHS=()
paths_of() {
  local line text word cut="['\"=;&|<>()]"
  local -a lines words
  PATHS=()
  mapfile -t lines <<<"$1"
  for line in "${lines[@]}"; do
    text=${line#*$'\t'}
    text=${text%%[[:space:]]#*}
    text=${text//$cut/ }
    read -ra words <<<"$text"
    for word in "${words[@]}"; do
      case $word in
        build/* | scripts/* | -*) ;;
        /tmp/*) [ -n "${2:-}" ] || { word=${word#/tmp/} && PATHS+=("/tmp/${word%%/*}"); } ;;
        /*) ;;
        */*) PATHS+=("${word%%/*}") ;;
        *.*) [ -n "${2:-}" ] || PATHS+=("$word") ;;
        *) [ -z "${2:-}" ] && [ -n "${FOLDERS[$word]:-}" ] && PATHS+=("$word") ;;
      esac
    done
  done
}

# The blocks that run; the earlier blocks each must wait for (those that
# name one of its paths); and the run each belongs to: a block joins every
# earlier run that names one of its paths (which become one run).
BLOCKS=() RUN_OF=() AFTER=()
declare -A RUN_OF_PATH=() NAMED_BY=()
add_block() {
  runs "$1" || return 0
  local i=${#BLOCKS[@]} path other j
  BLOCKS[i]=$1
  RUN_OF[i]=$i
  AFTER[i]=
  paths_of "$1"
  for path in "${PATHS[@]}"; do
    for j in ${NAMED_BY[$path]:-}; do [ "$j" = "$i" ] || AFTER[i]+=" $j"; done
    case " ${NAMED_BY[$path]:-} " in *" $i "*) ;; *) NAMED_BY[$path]+=" $i" ;; esac
    other=${RUN_OF_PATH[$path]:-}
    if [ -n "$other" ] && [ "$other" != "${RUN_OF[i]}" ]; then
      for j in "${!RUN_OF[@]}"; do [ "${RUN_OF[j]}" = "$other" ] && RUN_OF[j]=${RUN_OF[i]}; done
      for j in "${!RUN_OF_PATH[@]}"; do [ "${RUN_OF_PATH[$j]}" = "$other" ] && RUN_OF_PATH[$j]=${RUN_OF[i]}; done
    fi
    RUN_OF_PATH[$path]=${RUN_OF[i]}
  done
}

ALL=()
block=
while IFS= read -r entry; do
  if [ "$entry" = "--" ]; then
    ALL+=("$block")
    block=
  else
    block+=${block:+$'\n'}$entry
  fi
done < <(blocks)
[ -n "$block" ] && ALL+=("$block")
for block in "${ALL[@]}"; do
  runs "$block" || continue
  paths_of "$block" folders
  for path in "${PATHS[@]}"; do FOLDERS[$path]=1; done
done
for block in "${ALL[@]}"; do add_block "$block"; done

# Each block in a shell of its own, started once the blocks it waits for
# have ended (passed or not).
declare -A ENDED=() BLOCK_OF_PID=()
WAITING=("${!BLOCKS[@]}")
running=0
while [ ${#WAITING[@]} -gt 0 ] || [ $running -gt 0 ]; do
  still=()
  for i in "${WAITING[@]}"; do
    ready=1
    for j in ${AFTER[i]}; do [ -n "${ENDED[$j]:-}" ] || { ready=0 && break; }; done
    if [ $ready -eq 0 ]; then
      still+=("$i")
      continue
    fi
    (
      run_block "${BLOCKS[i]}" "$SCRATCH/data-${RUN_OF[i]}"
      exit $FAILED
    ) &
    BLOCK_OF_PID[$!]=$i
    running=$((running + 1))
  done
  WAITING=("${still[@]}")
  [ $running -gt 0 ] || break
  pid=
  wait -n -p pid
  status=$?
  [ -n "$pid" ] || break
  [ $status -ne 0 ] && FAILED=1
  ENDED[${BLOCK_OF_PID[$pid]}]=1
  running=$((running - 1))
done

# The roots go (the default one, those below /tmp/ and the demo's own
# below its results), and with them the monitors the system started for
# their jobs; anything still there after a while is killed and named.
rm -rf "$SCRATCH"/data-* "$SCRATCH/tmp"
find "$WORK" -mindepth 2 -maxdepth 2 -type d -name root -exec rm -rf {} + 2>/dev/null
left=
for _ in $(seq 60); do
  left=$(scratch_processes)
  [ -z "$left" ] && break
  sleep 0.5
done
for pid in $left; do
  fail "a program runs on after the README's blocks: $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
  kill "$pid" 2>/dev/null
done

if [ $FAILED -eq 0 ]; then
  rm -rf "$SCRATCH"
  echo "readme_check: every command block of the README ran"
else
  echo "readme_check: what the blocks said and ran is kept in $SCRATCH" >&2
fi
exit $FAILED
