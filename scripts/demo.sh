#!/usr/bin/env bash
# Prints a sample page through the whole system into a printer command
# stream, and shows what the printer would print.
set -euo pipefail
BUILD=${1:-build}
OUT=${DEMO_OUT:-demo-out}
mkdir -p "$OUT"
export BREVANT_ROOT=$(cd "$OUT" && pwd)/root
mkdir -p "$BREVANT_ROOT/drivers"
cp -a "$BUILD"/drivers/. "$BREVANT_ROOT/drivers/"

if [ -x "$BUILD/drivers/demo" ]; then
  exec "$BUILD/drivers/demo" "$OUT"
fi
echo "The print road is not assembled yet: the platform stand-ins, the common"
echo "services and the shared utility library are built and tested."
echo "Runtime root prepared in $BREVANT_ROOT"
