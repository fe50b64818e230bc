#!/usr/bin/env bash
# The taskbar entry's progress as a shell sees it: a listener on a session
# bus of this test's own records every com.canonical.Unity.LauncherEntry
# Update while a long calculation runs, and the progress it announced must
# rise and end hidden.
#
# Usage:
#   launcher_e2e.sh driver DRIVER
#       DRIVER is progress_driver: the program's window and calculation seam
#       with a calculation that counts its calls at a steady pace.
#   launcher_e2e.sh window PROGRAM progress|none
#       PROGRAM is the built program, in its own Xvfb: A(4, 1) is started
#       with the mouse and the keyboard and stopped with Escape after a few
#       seconds. "progress": it must announce rising progress and then hide
#       it; "none": it must announce nothing (as long as it has no exact
#       count of the calls, it shows no progress at all).
#
# Every wait is bounded; the bus, the listener, the X server and the program
# are always stopped on exit.

set -uo pipefail

readonly DRIVER_ID="de.example.ProgressDriver"

mode="${1:?usage: launcher_e2e.sh driver DRIVER | window PROGRAM progress|none}"
program="${2:?usage: launcher_e2e.sh driver DRIVER | window PROGRAM progress|none}"
expect="${3:-progress}"

readonly TOTAL_SECONDS=100
tools=(dbus-daemon dbus-monitor dbus-send timeout setpriv)
[[ "$mode" == window ]] && tools+=(Xvfb xdotool xwininfo)
# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh" launcher-e2e "${tools[@]}"
fail_logs=(app-errors monitor bus xvfb)
# shellcheck source=launcher_bus.sh
source "$(dirname "$0")/launcher_bus.sh"
isolated_environment
start_launcher_bus

# --- the calculation ---------------------------------------------------------

run_driver() {
    step "a calculation of two seconds through the window's calculation seam"
    QT_QPA_PLATFORM=offscreen timeout 60 setpriv --pdeathsig KILL "$program" "$DRIVER_ID" 2 >"$work/app.log" 2>"$work/app-errors.log" ||
        fail "the driver failed"
    [[ "$(head -n 1 "$work/app.log")" == 42 ]] || fail "the driver's result is not 42"
    expected_uri="application://$DRIVER_ID.desktop"
}

run_window() {
    start_xvfb 1280 1024
    export QT_QPA_PLATFORM=xcb

    step "starting the program"
    setpriv --pdeathsig KILL "$program" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_for_main_window 20
    xdo windowfocus --sync "$main"

    step "A(4, 1), stopped with Escape after a few seconds"
    start_ackermann_4_1
    if [[ "$expect" == progress ]]; then
        some_progress() { updates | grep -q ' true$'; }
        until_true 20 some_progress || fail "no progress was announced within 20 s"
        sleep 2
    else
        sleep 4
    fi
    xdo key Escape
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended after Escape"
    stop "$app_pid"
    app_pid=""
    expected_uri=""
}

case "$mode" in
driver) run_driver ;;
window) run_window ;;
*) fail "unknown mode $mode" ;;
esac

# --- what the listener heard -------------------------------------------------

all_updates_in
heard="$(updates)"
echo "$heard" | sed 's/^/    /'
count="$(grep -c . <<<"$heard")"

if [[ "$mode" == window && "$expect" == none ]]; then
    ((count == 0)) || fail "the program announced progress without an exact count of its calls"
    echo "1 passed, 0 failed"
    exit 0
fi

((count >= 3)) || fail "heard $count updates, expected the progress to be announced a few times and then hidden"
last="$(tail -n 1 <<<"$heard")"
[[ "$last" == *" false" ]] || fail "the last update does not hide the progress: $last"
previous=-1
while read -r uri progress visible; do
    [[ "$uri" == application://*.desktop ]] || fail "not a desktop entry's URI: $uri"
    [[ -z "$expected_uri" || "$uri" == "$expected_uri" ]] || fail "URI $uri, expected $expected_uri"
    [[ "$visible" == true ]] || continue
    awk -v p="$progress" 'BEGIN { exit !(p >= 0 && p <= 1) }' || fail "progress $progress is outside 0..1"
    awk -v p="$progress" -v q="$previous" 'BEGIN { exit !(p >= q) }' || fail "progress fell from $previous to $progress"
    previous="$progress"
done <<<"$heard"
first="$(head -n 1 <<<"$heard" | awk '{print $2}')"
awk -v a="$first" -v b="$previous" 'BEGIN { exit !(b > a) }' || fail "progress did not rise: from $first to $previous"
visible_count="$(grep -c ' true$' <<<"$heard")"
((visible_count == count - 1)) || fail "the progress was hidden before the end"
echo "1 passed, 0 failed"
