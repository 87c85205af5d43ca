#!/bin/sh
# Kills saves with a backup (--set and the editor, by rename and in place) at random
# moments, KILLS times each (default 2500), and checks after each that the next
# opening finds the old or the new text and nothing left: the long run of the kill
# loop that the test suite runs briefly. BUILD_DIR may name the build directory.
set -eu
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
cmake --build "$build" -j2 --target app_editor_test kestrova >/dev/null
KESTROVA_TEST_KILLS="${KILLS:-2500}" "$build/tests/app/editor/app_editor_test" --gtest_filter='*KillLoop*'
