#!/bin/sh
# Builds Kestrova and opens a copy of a sample aircraft in it; the sample itself
# stays as it is. The copy is left in a temporary folder, named on exit.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target kestrova
work="$(mktemp -d)"
cp examples/TRAINER.FLY "$work/"
cd "$work"
status=0
"$OLDPWD/build/app/kestrova" TRAINER.FLY || status=$?
echo "Your copy: $work/TRAINER.FLY"
exit "$status"
