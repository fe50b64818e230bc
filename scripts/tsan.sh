#!/usr/bin/env bash
# Builds the calculator and its tests with ThreadSanitizer and runs them: the
# calculation thread, the cancel token and Q's tasks on many cores. The window
# and the benchmarks are left out; tests labelled slow are left out as they
# are in any quick run. Any report fails the test that made it.
#
# The recursions are compiled without ThreadSanitizer's function entry and exit
# hooks (calc/CMakeLists.txt): its shadow call stack is far shorter than the
# nesting limit. Their memory accesses, and the escape by longjmp, stay checked.
#
# Usage: scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

jobs="$(nproc 2>/dev/null || echo 2)"
build="build/tsan"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAH_WERROR=ON \
    -DAH_BUILD_GUI=OFF -DAH_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build "$build" --parallel "$jobs"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$PWD/scripts/tsan.supp"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 --label-exclude '^slow$' |
    tee "$build/ctest.log"
