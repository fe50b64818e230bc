#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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

# A ctest run's counts from the JUnit file ctest writes (--output-junit):
# prints "skipped: NAME: REASON" for each skipped test, then
# "PASSED FAILED SKIPPED". A test that passed has status "run", one that
# failed or timed out "fail", a disabled one "disabled"; "notrun" is a skip
# when its message is a SKIP_... one, and a failure otherwise (a missing
# executable, a fixture that failed), as ctest's own summary counts it. A
# GoogleTest skip's reason follows its "Skipped" line; a script's last line
# of output stands for anything else.
junit_counts() { # JUnit file
    python3 - "$1" <<'PYTHON'
import sys
import xml.etree.ElementTree as ElementTree

passed = failed = skipped = 0
for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status")
    skip = case.find("skipped")
    message = skip.get("message", "") if skip is not None else ""
    if status == "run":
        passed += 1
    elif status == "disabled":
        skipped += 1
        print(f"skipped: {case.get('name')}: disabled")
    elif status == "notrun" and message.startswith("SKIP_"):
        skipped += 1
        lines = [line.strip() for line in (case.findtext("system-out") or "").splitlines()]
        after = [lines[i + 1] for i in range(len(lines) - 1) if lines[i].endswith(": Skipped") and lines[i + 1]]
        last = [line for line in lines if line and not line.startswith("[")]
        reason = after[0] if after else last[-1] if last else f"no reason given ({message})"
        print(f"skipped: {case.get('name')}: {reason}")
    else:
        failed += 1
print(passed, failed, skipped)
PYTHON
}

# Adds a ctest run's counts to the totals. A run that wrote no JUnit file
# failed before its tests ran, and counts as one failure; so does a run that
# failed while none of its tests did.
count() { # name, JUnit file, exit status of the run
    local counts run_passed run_failed run_skipped
    if [[ ! -s "$2" ]]; then
        if (($3 != 0)); then
            echo "test.sh: $1 failed before its tests ran" >&2
            failed=$((failed + 1))
        fi
        return
    fi
    if ! counts="$(junit_counts "$2")"; then
        echo "test.sh: the JUnit file of $1, $2, cannot be read" >&2
        failed=$((failed + 1))
        return
    fi
    grep '^skipped: ' <<<"$counts"
    read -r run_passed run_failed run_skipped <<<"$(tail -n 1 <<<"$counts")"
    passed=$((passed + run_passed))
    failed=$((failed + run_failed))
    skipped=$((skipped + run_skipped))
    if (($3 != 0 && run_failed == 0)); then
        failed=$((failed + 1))
    fi
}

# scripts/sanitize.sh runs ctest itself: the ctest it finds first on the PATH
# also writes the JUnit file named by AH_CTEST_JUNIT.
real_ctest="$(command -v ctest)" || {
    echo "test.sh: no ctest on the PATH" >&2
    exit 1
}
wrapper="$(mktemp -d)"
trap 'rm -rf "$wrapper"' EXIT
printf '#!/bin/sh\nexec "%s" "$@" --output-junit "$AH_CTEST_JUNIT"\n' "$real_ctest" >"$wrapper/ctest"
chmod 755 "$wrapper/ctest"

# junit BUILD: where the JUnit file of BUILD's run goes; absolute, as ctest
# would take a relative name from the build folder.
junit() {
    if [[ "$1" == /* ]]; then echo "$1/ctest-junit.xml"; else echo "$PWD/$1/ctest-junit.xml"; fi
}
rm -f "$(junit "$build")" "$(junit build/asan)" "$(junit build/tsan)"

status=0
scripts/build.sh ci "$build" &&
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" --timeout 600 \
        --output-junit "$(junit "$build")" ||
    status=$?
count "the release build" "$(junit "$build")" "$status"

status=0
PATH="$wrapper:$PATH" AH_CTEST_JUNIT="$(junit build/asan)" bash scripts/sanitize.sh address || status=$?
count "the AddressSanitizer build" "$(junit build/asan)" "$status"

# The fuzzing run counts as one test.
if bash scripts/fuzz.sh; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
fi

status=0
PATH="$wrapper:$PATH" AH_CTEST_JUNIT="$(junit build/tsan)" bash scripts/sanitize.sh thread || status=$?
count "the ThreadSanitizer build" "$(junit build/tsan)" "$status"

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
