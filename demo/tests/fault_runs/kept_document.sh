#!/bin/sh
# Makes the document the job-run tests play (kept_document.h) for a test
# run: kept_document.sh FOLDER DEMO WATCHER
#
# Two runs of one build may go at once, so a run never removes or remakes a
# document that another reads: each run makes its own in FOLDER/made.XXXXXX
# and then points FOLDER/doc at it. A test program reads the folder FOLDER/doc
# names as it starts, under a shared lock of that folder for its life; the
# documents that no program reads and FOLDER/doc no longer names are removed
# here. The one FOLDER/doc names stays, for the next run or a test run alone.
set -eu
folder=$1 demo=$2 watcher=$3
mkdir -p -m 700 "$folder"
# Locked before it takes the name that removals look at.
making=$(mktemp -d "$folder/making.XXXXXX")
exec 9<"$making"
flock -s 9
made=$folder/made.${making##*.}
mv "$making" "$made"
BREVANT_ROOT="$made/root" "$demo" "$made" --document --copies 2 --mode draft 9<&-
# The monitor that the document's job started goes with its root now, not
# once it finds the root gone.
BREVANT_ROOT="$made/root" "$watcher" KillAll >/dev/null 9<&-
rm -rf "$made/root"
# A folder doc of an older build's layout is no link to replace.
if [ -d "$folder/doc" ] && [ ! -L "$folder/doc" ]; then rm -rf "$folder/doc"; fi
ln -s "${made##*/}" "$made.link"
mv -T "$made.link" "$folder/doc"
for old in "$folder"/made.*; do
  [ -d "$old" ] && [ ! -L "$old" ] && [ "$old" != "$made" ] || continue
  # Under its lock: nobody reads it, and a run that made it has done so
  # (and pointed doc at it, or another run's since).
  flock -xn "$old" sh -c '[ "$(readlink "$1/doc")" = "${2##*/}" ] || rm -rf "$2"' sh "$folder" "$old" || true
done
