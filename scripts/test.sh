#!/usr/bin/env bash
# Installs what is missing and runs every test, each part in a build folder
# of its own that later runs bring up to date: the ci preset's release build
# and all its tests, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, a bounded fuzzing run, the calculator's tests
# under ThreadSanitizer, and on Debian 12 all of it again in a Debian 13
# chroot with this machine's package installed there (test-debian.sh). Each
# part runs when an earlier one failed;
# the closing line counts the tests of them all, and the exit status is
# non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

scripts/deps.sh test || exit 1

build="${BUILD_DIR:-build/ci}"

passed=0
failed=0
skipped=0

# Prints why each skipped test of a build's last ctest run was skipped: a
# GoogleTest skip's message follows its "Skipped" line; a script's last line
# of output stands for anything else.
skip_reasons() { # build folder, test names
    local build_dir="$1"
    shift
    awk -v wanted="$(printf '%s\n' "$@")" '
        BEGIN { n = split(wanted, names, "\n"); for (i = 1; i <= n; ++i) want[names[i]] = 1 }
        /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); inside = 0; next }
        /^Output:$/ { inside = 1; after_skip = 0; last = ""; getline; next }
        /^<end of output>$/ {
            if (name in want && !(name in why)) why[name] = last
            inside = 0; next
        }
        inside && after_skip { why[name] = $0; after_skip = 0; next }
        inside && /: Skipped$/ { after_skip = 1; next }
        inside && NF && !/^\[/ { last = $0 }
        END { for (i = 1; i <= n; ++i) if (names[i] != "") printf "skipped: %s: %s\n", names[i], why[names[i]] == "" ? "no reason given (disabled?)" : why[names[i]] }
    ' "$build_dir/Testing/Temporary/LastTest.log" 2>/dev/null
}

# Adds a ctest run's counts to the totals. ctest counts a skipped test among
# the passed ones and lists it under "did not run"; here it counts apart. A
# run that failed without a summary of its own, or whose summary shows no
# failure, counts as one failure.
count() { # name, build folder, exit status of the run
    local log="$2/ctest.log" summary run_failed run_total names
    summary="$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" 2>/dev/null | tail -n 1)"
    if [[ -z "$summary" ]]; then
        if (($3 != 0)); then
            echo "test.sh: $1 failed before its tests ran" >&2
            failed=$((failed + 1))
        fi
        return
    fi
    read -r run_failed _ _ _ _ run_total <<<"$summary"
    # "  12 - Name (Skipped)" below "The following tests did not run:";
    # disabled tests are listed there too but are not in the total.
    names="$(sed -n '/^The following tests did not run:/,/^$/p' "$log" |
        sed -nE 's/^[[:space:]]+[0-9]+ - (.*) \((Skipped|Disabled)\)$/\2 \1/p')"
    local run_skipped run_disabled
    run_skipped="$(grep -c '^Skipped ' <<<"$names")"
    run_disabled="$(grep -c '^Disabled ' <<<"$names")"
    passed=$((passed + run_total - run_failed - run_skipped))
    failed=$((failed + run_failed))
    skipped=$((skipped + run_skipped + run_disabled))
    if [[ -n "$names" ]]; then
        mapfile -t skipped_names < <(sed -E 's/^[A-Za-z]+ //' <<<"$names")
        skip_reasons "$2" "${skipped_names[@]}"
    fi
    if (($3 != 0 && run_failed == 0)); then
        failed=$((failed + 1))
    fi
}

rm -f "$build/ctest.log" build/asan/ctest.log build/tsan/ctest.log

status=0
scripts/build.sh ci "$build" &&
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" --timeout 600 |
    tee "$build/ctest.log" ||
    status=$?
count "the release build" "$build" "$status"

status=0
bash scripts/sanitize.sh address || status=$?
count "the AddressSanitizer build" build/asan "$status"

# The fuzzing run counts as one test.
if bash scripts/fuzz.sh; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi

status=0
bash scripts/sanitize.sh thread || status=$?
count "the ThreadSanitizer build" build/tsan "$status"

# The next release: the same test command in a Debian 13 chroot, and the
# package built here installed there. Only from Debian 12, whose users are
# the ones who upgrade to it; AH_SKIP_OTHER_RELEASE=1 leaves it out of a
# quick run.
release="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")"
if [[ "${AH_SKIP_OTHER_RELEASE:-0}" == 1 ]]; then
    echo "skipped: the Debian 13 run: AH_SKIP_OTHER_RELEASE=1"
    skipped=$((skipped + 1))
elif [[ "$release" != bookworm ]]; then
    echo "skipped: the Debian 13 run: this machine runs ${release:-no Debian release}, not Debian 12"
    skipped=$((skipped + 1))
elif ! git rev-parse --verify --quiet HEAD >/dev/null 2>&1; then
    echo "skipped: the Debian 13 run: these sources are not a git checkout, whose commit it clones into the chroot"
    skipped=$((skipped + 1))
else
    status=0
    mkdir -p build
    bash scripts/test-debian.sh trixie | tee build/debian-trixie.log || status=$?
    # Its own closing line comes last, after the chroot's.
    closing="$(grep -E '^tests: [0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' build/debian-trixie.log | tail -n 1)"
    run_failed=1
    if [[ -n "$closing" ]]; then
        read -r _ run_passed _ run_failed _ run_skipped _ <<<"${closing//,/}"
        passed=$((passed + run_passed))
        skipped=$((skipped + run_skipped))
    else
        echo "test.sh: the Debian 13 run ended without its closing line" >&2
    fi
    failed=$((failed + run_failed))
    if ((status != 0 && run_failed == 0)); then
        failed=$((failed + 1))
    fi
fi

echo "tests: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
