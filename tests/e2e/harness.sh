# shellcheck shell=bash
# What bench/startup/startup_bench.sh, a benchmark and no test, takes from the
# end-to-end tests: a scratch folder ($work), fail, and an X server started by
# the tests' harness (session.py), stopped when the script ends. No test uses
# this file; the tests are Python on session.py. Sourced, after setting
# TOTAL_SECONDS, with a name for the scratch folder and the tools needed:
#   source tests/e2e/harness.sh NAME TOOL...
harness_name="$1"
shift
for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing; scripts/deps.sh test installs it" >&2
        exit 1
    fi
done
harness_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/$harness_name.XXXXXX")" || exit 1
xvfb_pid=""

cleanup() {
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# start_xvfb WIDTH HEIGHT: a private X server at 96 dots per inch as
# $DISPLAY, once it accepts connections.
start_xvfb() {
    exec {display_fd}< <(exec setpriv --pdeathsig KILL /usr/bin/python3 "$harness_dir/session.py" xvfb "$1" "$2" 2>"$work/xvfb.log")
    xvfb_pid=$!
    read -r -t "${TOTAL_SECONDS:-30}" -u "$display_fd" DISPLAY
    [[ "$DISPLAY" == :* ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY
    echo "display $DISPLAY"
}
