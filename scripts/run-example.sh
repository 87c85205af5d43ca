#!/bin/sh
# Installs what is missing, builds Kestrova and opens a copy of a sample aircraft in
# it, in this terminal; the sample itself stays as it is. The copy is left in a
# temporary folder, named on exit. BUILD_DIR may be set.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target kestrova
kestrova="$(pwd)/$build/app/kestrova"
work="$(mktemp -d)"
cp examples/TRAINER.FLY "$work/"
cd "$work"
status=0
"$kestrova" TRAINER.FLY || status=$?
echo "Your copy: $work/TRAINER.FLY"
exit "$status"
