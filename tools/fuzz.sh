#!/usr/bin/env bash
# Builds the libFuzzer targets of Tests/Fuzz (the `fuzz` preset: clang, ASan, UBSan) and runs each for the
# given number of seconds (default 60), several at once, then reports executions, coverage and faults.
#
#   tools/fuzz.sh [seconds]
#
# Environment: VESK_FUZZ_TARGETS (names to run, default every target), VESK_FUZZ_JOBS (targets at once,
# default the number of cores, at most 6).
#
# Each target works on its own copy of its committed corpus in build/fuzz-work/<Target>/corpus, kept between
# runs so that coverage builds up; the committed corpus is never written. The committed regression inputs
# are run first. An input that crashes, leaks, hangs or runs out of memory is minimised and saved as
# Tests/Fuzz/regressions/<Target>/<kind>-<sha1>, to be committed with its fix; the script then fails.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$VESK_ROOT/tools/setup.sh" "$VESK_ROOT/tools/packages-fuzz.txt"

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -lt 1 ]]; then
  echo "usage: tools/fuzz.sh [seconds]" >&2
  exit 2
fi

cores=$(vesk_jobs)
jobs=${VESK_FUZZ_JOBS:-$((cores < 6 ? cores : 6))}
[[ "$jobs" -ge 1 ]] || jobs=1
build_jobs=$((cores < 6 ? cores : 6))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$build_jobs"

fuzz_dir="$VESK_ROOT/Tests/Fuzz"
bin_dir="$VESK_ROOT/build/fuzz/bin"
work_root="$VESK_ROOT/build/fuzz-work"

if [[ -n "${VESK_FUZZ_TARGETS:-}" ]]; then
  read -r -a targets <<<"$VESK_FUZZ_TARGETS"
else
  targets=()
  for source in "$fuzz_dir"/*Fuzzer.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%Fuzzer}")
  done
fi

# One target: its working corpus, then libFuzzer for the given time. Per input: 10 s, 2 GB.
run_target() {
  local target=$1 work="$work_root/$1"
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -f "$work/artifacts"/*
  if [[ -d "$fuzz_dir/corpus/$target" ]]; then
    cp -n "$fuzz_dir/corpus/$target"/* "$work/corpus/" 2>/dev/null || true
  fi
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$work/artifacts/")
  [[ -f "$fuzz_dir/dict/$target.dict" ]] && args+=(-dict="$fuzz_dir/dict/$target.dict")
  local dirs=("$work/corpus")
  if compgen -G "$fuzz_dir/regressions/$target/*" >/dev/null; then
    dirs+=("$fuzz_dir/regressions/$target")
  fi
  local status=0
  "$bin_dir/VeskFuzz$target" "${args[@]}" "${dirs[@]}" >"$work/log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}

# Keeps the faulty inputs, minimised where libFuzzer can, under the target's regression folder.
save_faults() {
  local target=$1 work="$work_root/$1" saved=0
  mkdir -p "$fuzz_dir/regressions/$target"
  for artifact in "$work/artifacts"/crash-* "$work/artifacts"/leak-* "$work/artifacts"/timeout-* \
    "$work/artifacts"/oom-*; do
    [[ -f "$artifact" ]] || continue
    local kind min="$artifact.min"
    kind=$(basename "$artifact" | cut -d- -f1)
    if ! "$bin_dir/VeskFuzz$target" -minimize_crash=1 -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
      -exact_artifact_path="$min" "$artifact" >"$artifact.minimise.log" 2>&1 || [[ ! -s "$min" ]]; then
      cp "$artifact" "$min"
    fi
    local dest
    dest="$fuzz_dir/regressions/$target/$kind-$(sha1sum "$min" | cut -c1-16)"
    cp "$min" "$dest"
    echo "  $target: $kind input saved as ${dest#"$VESK_ROOT"/}"
    saved=$((saved + 1))
  done
  [[ $saved -gt 0 ]]
}

echo "Fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if [[ ! -x "$bin_dir/VeskFuzz$target" ]]; then
    echo "no fuzz target VeskFuzz$target" >&2
    exit 2
  fi
  run_target "$target" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
printf '%-16s %12s %8s %8s %8s  %s\n' target executions cov ft corpus result
for target in "${targets[@]}"; do
  work="$work_root/$target"
  status=$(cat "$work/status" 2>/dev/null || echo 1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$work/log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  [[ -n "$runs" ]] || runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  result=ok
  if [[ "$status" -ne 0 ]]; then
    result="FAULT (exit $status)"
    failed=1
  fi
  printf '%-16s %12s %8s %8s %8s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done

if [[ $failed -ne 0 ]]; then
  for target in "${targets[@]}"; do
    work="$work_root/$target"
    [[ "$(cat "$work/status" 2>/dev/null || echo 1)" -ne 0 ]] || continue
    echo "---- $target (log: ${work#"$VESK_ROOT"/}/log)"
    grep -E -m 12 -A 12 'ERROR: |fuzz check failed|runtime error|SUMMARY' "$work/log" | head -n 40 || tail -n 30 "$work/log"
    save_faults "$target" || echo "  $target: no input was kept; see the log"
  done
  echo "Fuzzing found faults: fix them and commit the saved inputs with the fix." >&2
  exit 1
fi
echo "Fuzzing found no faults."
