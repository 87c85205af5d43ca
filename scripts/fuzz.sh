#!/bin/sh
# Builds the fuzz targets with clang and runs each for a short while, all at once.
# Fails when any of them finds a crash, a sanitizer report or a hang; the crashing
# input is kept in the build directory. BUILD_DIR, FUZZ_SECONDS and CMAKE_FLAGS may
# be set.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build="${BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-20}"
targets="key_decoder param_file window_output form_text file_record name changes"

# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DKESTROVA_FUZZ=ON -DKESTROVA_BENCHMARKS=OFF \
  ${CMAKE_FLAGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)" --target kestrova_fuzzers

# New inputs go to a corpus in the build directory; the seeds in fuzz/corpus stay as
# they are.
runs="$build/fuzz-runs"
for t in $targets; do
  mkdir -p "$runs/$t"
  seeds=""
  [ -d "fuzz/corpus/$t" ] && seeds="fuzz/corpus/$t"
  # shellcheck disable=SC2086
  ( if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$runs/$t-" "$runs/$t" $seeds >"$runs/$t.log" 2>&1; then
      echo 0
    else
      echo $?
    fi >"$runs/$t.status" ) &
done
wait

failed=0
for t in $targets; do
  status=$(cat "$runs/$t.status")
  runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t.log")
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$t: ${runs_done:-?} inputs in ${seconds}s, no fault"
  else
    echo "fuzz_$t: FAILED (exit status $status); its log:"
    tail -n 40 "$runs/$t.log"
    failed=1
  fi
done
exit "$failed"
