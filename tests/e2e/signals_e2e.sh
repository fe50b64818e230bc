#!/usr/bin/env bash
# The signals that ask a program to end (TERM, HUP, INT, QUIT) end this one
# as closing its window does: exit code 0, and the taskbar entry's progress,
# heard on a session bus of this test's own, ends hidden.
#
# Usage: signals_e2e.sh CASE PROGRAM
#   CASE      during-calculation: INT, QUIT, TERM and HUP, each while A(4, 1)
#             shows its progress; at-start: TERM 5 ms, 20 ms and 200 ms after
#             the start
#   PROGRAM   the built ackermann-und-hofstadter executable
#
# Every wait is bounded; the bus, the listener, the X server and the program
# are always stopped on exit.

set -uo pipefail

readonly TOTAL_SECONDS=110

case_name="${1:?usage: signals_e2e.sh CASE PROGRAM}"
program="${2:?usage: signals_e2e.sh CASE PROGRAM}"

# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh" signals-e2e Xvfb xdotool xwininfo dbus-daemon dbus-monitor dbus-send timeout setpriv
fail_logs=(monitor bus xvfb)
# shellcheck source=launcher_bus.sh
source "$(dirname "$0")/launcher_bus.sh"

isolated_environment
start_launcher_bus
start_xvfb 1280 1024
export QT_QPA_PLATFORM=xcb

# last_visible: whether the last update heard, once all are in, showed the
# progress ("true" or "false"; empty when there was none).
last_visible() {
    all_updates_in
    updates | tail -n 1 | awk '{ print $3 }'
}

# --- the program -------------------------------------------------------------

# launch: starts the program with every signal at its default action (a
# shell's job in the background ignores INT and QUIT); sets $app_pid.
launch() {
    app_rc=""
    setpriv --pdeathsig KILL env --default-signal=INT,QUIT,TERM,HUP "$program" >"$work/app.log" 2>&1 &
    app_pid=$!
}

start_program() {
    launch
    wait_for_main_window 20
    xdo windowfocus --sync "$main"
}

case_during_calculation() {
    local signal
    for signal in INT QUIT TERM HUP; do
        step "SIG$signal while A(4, 1) shows its progress"
        start_program
        start_ackermann_4_1
        shown() { [[ "$(last_visible)" == true ]]; }
        until_true 20 shown || fail "no progress was shown within 20 s"
        kill -"$signal" "$app_pid"
        wait_for_exit 5 "SIG$signal during a calculation"
        ((app_rc == 0)) || fail "SIG$signal during a calculation: the program ended with $(describe_exit "$app_rc")"
        [[ "$(last_visible)" == false ]] || fail "SIG$signal during a calculation: the last update left the progress shown"
        echo "SIG$signal: exit code 0, progress hidden"
    done
}

# caught_status: once the program (not the shell or the tools that start it)
# catches SIGTERM, sets $threads to the number of its threads at that moment;
# read without starting a process.
caught_status() {
    local line caught=""
    threads=""
    [[ "/proc/$app_pid/exe" -ef "$program" ]] || return 1
    mapfile -t status_lines <"/proc/$app_pid/status" 2>/dev/null || return 1
    for line in "${status_lines[@]}"; do
        case "$line" in
        SigCgt:*) caught="${line##*[[:space:]]}" ;;
        Threads:*) threads="${line##*[[:space:]]}" ;;
        esac
    done
    [[ -n "$caught" ]] && ((0x$caught & (1 << 14)))
}

# A signal is the program's to answer from the moment its own code runs;
# before, while the system loads its libraries, it ends it as any program.
case_at_start() {
    local delay caught
    step "the program catches SIGTERM before it starts any thread"
    launch
    local end
    deadline 10
    until caught_status; do ((SECONDS <= end)) || fail "the program never caught SIGTERM"; done
    ((threads == 1)) || fail "the program caught SIGTERM only once it had $threads threads"
    kill -TERM "$app_pid"
    wait_for_exit 5 "SIGTERM as soon as it was caught"
    ((app_rc == 0)) || fail "SIGTERM as soon as it was caught: the program ended with $(describe_exit "$app_rc")"
    echo "caught with 1 thread; SIGTERM then: exit code 0"

    for delay in 0.005 0.02 0.2; do
        step "SIGTERM $delay s after the start"
        launch
        sleep "$delay"
        caught=no
        caught_status && caught=yes
        kill -TERM "$app_pid"
        wait_for_exit 5 "SIGTERM $delay s after its start"
        if ((app_rc == 143)) && [[ "$caught" == no ]]; then
            echo "SIGTERM after $delay s came while the libraries still loaded: $(describe_exit "$app_rc")"
            continue
        fi
        ((app_rc == 0)) || fail "SIGTERM $delay s after the start: the program ended with $(describe_exit "$app_rc")"
        echo "SIGTERM after $delay s: exit code 0"
    done
    [[ "$(last_visible)" != true ]] || fail "a start ended by SIGTERM left progress shown"
}

case "$case_name" in
during-calculation) case_during_calculation ;;
at-start) case_at_start ;;
*) fail "no case $case_name" ;;
esac

echo "PASS $case_name ($((SECONDS - start_time)) s)"
