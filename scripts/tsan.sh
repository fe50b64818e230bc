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

cmake --preset tsan
cmake --build --preset tsan --parallel "$jobs"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$PWD/scripts/tsan.supp"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 --label-exclude '^slow$' |
    tee "$build/ctest.log"
