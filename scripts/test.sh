#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

jobs="$(nproc 2>/dev/null || echo 2)"
build="${BUILD_DIR:-build/ci}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAH_WERROR=ON
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 | tee "$build/ctest.log"

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a bounded fuzzing run of the integer text conversion.
bash scripts/sanitize.sh
bash scripts/fuzz.sh

# One closing line for both ctest runs.
count() { grep -oE 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1 | grep -oE '[0-9]+' ; }
read -r -d '' failed total < <(count "$build/ctest.log"; printf '\0') || true
read -r -d '' asan_failed asan_total < <(count build/asan/ctest.log; printf '\0') || true
echo "tests: $((total + asan_total - failed - asan_failed)) passed, $((failed + asan_failed)) failed"
