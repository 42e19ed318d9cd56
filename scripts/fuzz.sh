#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build/fuzz, and runs each for FUZZ_SECONDS (default 20)
# from its seed corpus tests/fuzz/corpus/<target>/. Any crash, sanitizer report, leak or
# timeout fails the run; the input that caused it is left in build/fuzz/<target>-*.
# Inputs found along the way stay in build/fuzz/corpus/<target>/ (the seeds are not touched).
# Prints the executions of each target.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
out=build/fuzz
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

if [[ ! -f $out/CMakeCache.txt ]]; then
  cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" -DVELTRIN_FUZZ=ON >/dev/null
fi
cmake --build "$out" --target fuzz_targets -j"$(nproc)"

status=0
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  target=${name%_fuzz}
  mkdir -p "$out/corpus/$target" "tests/fuzz/corpus/$target"
  log=$out/$target.log
  if "$out/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$out/$target-" \
      "$out/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} executions in $seconds s, no finding"
  else
    tail -n 40 "$log"
    echo "fuzz $target: FAILED (log $log, input $out/$target-*)"
    status=1
  fi
done
exit $status
