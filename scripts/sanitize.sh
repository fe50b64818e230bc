#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds with a sanitizer and runs the tests under it; any report fails the
# test that made it. Tests labelled slow are left out, as in any quick run.
#
# address: AddressSanitizer and UndefinedBehaviorSanitizer on the whole suite
#   (the asan preset, a debug build: every assertion and frame is kept, so a
#   report points at the line). ASan and UBSan stop the process at the first
#   error, LeakSanitizer fails it at exit. The end-to-end tests are left out
#   unless AH_SANITIZE_E2E=1: they start the program on an X display and
#   hold it to wall-clock limits, which an instrumented build misses for
#   reasons of its own, and what they add beyond the offscreen window tests
#   is Qt's X11 integration, not our code. Packaging checks look at files,
#   not at memory.
# thread: ThreadSanitizer on the calculator's tests (the tsan preset): the
#   calculation thread, the cancel token and Q's tasks on many cores. The
#   recursions are compiled without ThreadSanitizer's function entry and exit
#   hooks (calc/CMakeLists.txt): its shadow call stack is far shorter than
#   the nesting limit. Their memory accesses, and the escape by longjmp,
#   stay checked.
#
# Usage: scripts/sanitize.sh [address|thread]   (default address)
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-address}" in
address)
    preset=asan
    # detect_stack_use_after_return catches a pointer or reference to a local
    # that outlives its function, such as a lambda capturing one by reference.
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
    excluded='^(e2e|slow|packaging)$'
    if [[ "${AH_SANITIZE_E2E:-0}" == 1 ]]; then
        excluded='^(slow|packaging)$'
    fi
    ;;
thread)
    preset=tsan
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$PWD/scripts/tsan.supp"
    excluded='^slow$'
    ;;
*)
    echo "sanitize.sh: no such sanitizer '$1' (address or thread)" >&2
    exit 2
    ;;
esac

scripts/deps.sh test
scripts/build.sh "$preset"

build="build/$preset"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" --timeout 900 \
    --label-exclude "$excluded" | tee "$build/ctest.log"
