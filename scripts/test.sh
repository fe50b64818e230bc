#!/usr/bin/env bash
# Installs what is missing, builds from scratch and runs every test: the ci
# preset's release build and its tests, the suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, and a bounded fuzzing run. Each run goes on
# when an earlier one failed; the closing line counts them all, and the exit
# status is non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

scripts/deps.sh test || exit 1

jobs="$(nproc 2>/dev/null || echo 2)"
build="${BUILD_DIR:-build/ci}"

passed=0
failed=0
# Adds a ctest log's counts to the totals. A run that failed without a log
# of its own, or whose log shows no failure, counts as one failure.
count() { # name, log, exit status of the run
    local summary
    summary="$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$2" 2>/dev/null | tail -n 1)"
    if [[ -n "$summary" ]]; then
        read -r run_failed _ _ _ _ run_total <<<"$summary"
        passed=$((passed + run_total - run_failed))
        failed=$((failed + run_failed))
        if (($3 != 0 && run_failed == 0)); then
            failed=$((failed + 1))
        fi
    elif (($3 != 0)); then
        echo "test.sh: $1 failed before its tests ran" >&2
        failed=$((failed + 1))
    fi
}

rm -f "$build/ctest.log" build/asan/ctest.log build/tsan/ctest.log

status=0
cmake --preset ci -B "$build" &&
    cmake --build "$build" --parallel "$jobs" &&
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600 | tee "$build/ctest.log" ||
    status=$?
count "the release build" "$build/ctest.log" "$status"

status=0
bash scripts/sanitize.sh || status=$?
count "the sanitizer build" build/asan/ctest.log "$status"

# The fuzzing run counts as one test.
if bash scripts/fuzz.sh; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi

# --- ThreadSanitizer run: the calculator's tests under TSan (tsan preset).
if [[ -f scripts/tsan.sh ]]; then
    status=0
    bash scripts/tsan.sh || status=$?
    count "the ThreadSanitizer build" build/tsan/ctest.log "$status"
fi
# ---

echo "tests: $passed passed, $failed failed"
((failed == 0))
