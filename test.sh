#!/usr/bin/env bash
# Installs what is missing, builds the engine with the sanitizers and runs the whole test suite.
source "$(dirname "${BASH_SOURCE[0]}")/tools/common.sh"

jobs=$(vesk_jobs)
t0=$(date +%s)

cmake --preset ci
cmake --build --preset ci -j "$jobs"
t_build=$(date +%s)

status=0
ctest --preset ci -j "$jobs" || status=$?
t_test=$(date +%s)

# The threaded subsystems run again under ThreadSanitizer.
tsan_status=0
if grep -rqs 'LABEL[^)]*threads' Tests/*/CMakeLists.txt; then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs" --target vesk_thread_tests
  ctest --preset tsan -j "$jobs" || tsan_status=$?
fi
t_tsan=$(date +%s)

# Fuzzing keeps going on every run when clang can build the fuzz targets.
fuzz_status=0
if [[ -x tools/fuzz.sh ]] && command -v clang++-14 >/dev/null 2>&1; then
  tools/fuzz.sh "${VESK_FUZZ_SECONDS:-20}" || fuzz_status=$?
fi
t_end=$(date +%s)

command -v ccache >/dev/null && ccache -s | sed -n '1,12p' || true
printf 'Elapsed: build %ds, tests %ds, tsan %ds, fuzz %ds, total %s\n' \
  $((t_build - t0)) $((t_test - t_build)) $((t_tsan - t_test)) $((t_end - t_tsan)) "$(vesk_elapsed "$t0")"

if [[ $status -ne 0 || $tsan_status -ne 0 || $fuzz_status -ne 0 ]]; then
  echo "FAILED: tests=$status tsan=$tsan_status fuzz=$fuzz_status" >&2
  exit 1
fi
echo "All tests passed."
