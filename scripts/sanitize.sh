#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the test suite under them. Any report fails the test that made it: ASan
# and UBSan stop the process at the first error, LeakSanitizer fails it at exit.
#
# The end-to-end tests are left out unless AH_SANITIZE_E2E=1: they start the
# program on an X display and hold it to wall-clock limits, which an
# instrumented build misses for reasons of its own, and what they add beyond
# the offscreen window tests is Qt's X11 integration, not our code. Tests
# labelled slow are left out as they are in any quick run.
#
# Usage: scripts/sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

jobs="$(nproc 2>/dev/null || echo 2)"
build="build/asan"

# The asan preset: a debug build keeps every assertion and frame, so a
# report points at the line.
cmake --preset asan
cmake --build --preset asan --parallel "$jobs"

# detect_stack_use_after_return catches a pointer or reference to a local that
# outlives its function, such as a lambda capturing one by reference.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

# Packaging checks look at files, not at memory.
excluded='^(e2e|slow|packaging)$'
if [[ "${AH_SANITIZE_E2E:-0}" == 1 ]]; then
    excluded='^(slow|packaging)$'
fi
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 --label-exclude "$excluded" |
    tee "$build/ctest.log"
