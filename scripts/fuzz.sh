#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the integer text fuzzer with clang and runs it for a bounded time on a
# scratch copy of the seed corpus, so the corpus in the repository never
# changes. Fails on a crash, a sanitizer report or a disagreement with the
# grammar model; the input that caused it is left in build/fuzz/run/artifacts.
# Usage: scripts/fuzz.sh [seconds]   (default 60, or FUZZ_SECONDS; at most 120)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1 || seconds > 120)); then
    echo "fuzz.sh: the run time must be 1 to 120 seconds, not '$seconds'" >&2
    exit 2
fi

scripts/deps.sh test

build="build/fuzz"
run="$build/run"

scripts/build.sh fuzz

rm -rf "$run"
mkdir -p "$run/corpus" "$run/artifacts"
cp fuzz/corpus/* "$run/corpus/"

# The conversion reads a field's text; 256 bytes is long enough for any number
# with plenty of leading spaces and zeros while keeping runs fast.
if ! "$build/fuzz/integer_text_fuzzer" \
    -max_total_time="$seconds" -max_len=256 -timeout=10 -rss_limit_mb=2048 \
    -use_value_profile=1 -dict=fuzz/integer_text.dict \
    -artifact_prefix="$run/artifacts/" -print_final_stats=1 \
    "$run/corpus" >"$run/fuzz.log" 2>&1; then
    tail -n 60 "$run/fuzz.log" >&2
    echo "fuzz.sh: the fuzzer failed; reproduce with: $build/fuzz/integer_text_fuzzer $run/artifacts/<file>" >&2
    exit 1
fi
# The progress lines stay in the log; the final statistics are enough here.
grep -E '^(stat::|Done )' "$run/fuzz.log" || tail -n 5 "$run/fuzz.log"
