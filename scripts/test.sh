#!/bin/sh
# Builds Kestrova and runs every test. BUILD_DIR and CMAKE_FLAGS may be set.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build="${BUILD_DIR:-build}"
# shellcheck disable=SC2086
cmake -S . -B "$build" ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
