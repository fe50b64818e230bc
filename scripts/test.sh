#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

jobs="$(nproc 2>/dev/null || echo 2)"
build="${BUILD_DIR:-build/ci}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAH_WERROR=ON
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a bounded fuzzing run of the integer text conversion.
bash scripts/sanitize.sh
bash scripts/fuzz.sh
