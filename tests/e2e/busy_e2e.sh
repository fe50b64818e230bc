#!/usr/bin/env bash
# A close and Escape land at once while a calculation runs on a machine under
# full load: as many busy processes beside the program as twice the cores.
# Ten times Q(46) is started and its window closed at a different moment of
# the calculation: each time the program exits 0 within 1 s. Ten times A(4, 1)
# is started and Escape pressed: each time the calculation ends within 0.5 s.
#
# Usage: busy_e2e.sh PROGRAM WM_CLOSE
#   PROGRAM   the built ackermann-und-hofstadter executable
#   WM_CLOSE  the helper that sends WM_DELETE_WINDOW (the close box)
#
# A calculation is seen running by its threads: the program names them
# "Berechnung". Every wait is bounded; the load, the X server and the program
# are always stopped on exit.

set -uo pipefail

readonly TOTAL_SECONDS=150
readonly ROUNDS=10
readonly CLOSE_BOUND_MS=1000 ESCAPE_BOUND_MS=500

# Centres of the controls in client-area pixels.
readonly -a EDIT1=(64 66) EDIT2=(168 66) BUTTON1=(72 100) EDIT4=(340 58) BUTTON3=(341 100)

program="${1:?usage: busy_e2e.sh PROGRAM WM_CLOSE}"
wm_close="${2:?usage: busy_e2e.sh PROGRAM WM_CLOSE}"

# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh" busy-e2e Xvfb xdotool xclip xwininfo timeout setpriv nproc

load_pids=()
stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null; done
    load_pids=()
}
cleanup_own() { stop_load; }

now_ms() {
    local ns
    ns="$(date +%s%N)"
    echo $((ns / 1000000))
}

# wait_ms BOUND COMMAND...: polls COMMAND every few milliseconds for up to
# BOUND ms more than asked, and sets $waited to the milliseconds it took.
wait_ms() {
    local bound="$1" start
    shift
    start="$(now_ms)"
    while :; do
        waited=$(($(now_ms) - start))
        "$@" && return 0
        ((waited > bound)) && return 1
        sleep 0.01
    done
}

start_program() {
    app_rc=""
    setpriv --pdeathsig KILL "$program" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_for_main_window 30
    xdo windowfocus --sync "$main"
}

# start_calculation WHAT X Y: clicks the button at X, Y and waits until the
# calculation runs. A click that comes while the last one is still ending is
# held back, as all input then is; it is made again.
start_calculation() {
    local attempt
    for attempt in 1 2 3 4 5; do
        click "$2" "$3"
        wait_ms 3000 calculation_running && return 0
    done
    fail "$1 did not start after 5 clicks"
}

isolated_environment
start_xvfb 1920 1080
export QT_QPA_PLATFORM=xcb

cores="$(nproc)"
step "loading the machine with $((2 * cores)) busy processes"
for ((i = 0; i < 2 * cores; i++)); do
    setpriv --pdeathsig KILL sh -c 'while :; do :; done' &
    load_pids+=($!)
done

closes=()
stopped=()
for ((round = 1; round <= ROUNDS; round++)); do
    step "close $round of $ROUNDS during Q(46)"
    start_program
    select_all_and_type "${EDIT4[@]}" 46
    start_calculation "Q(46)" "${BUTTON3[@]}"
    # Each round closes at another moment: as the workers start, and later.
    sleep "0.$(((round - 1) % 5 * 2))"
    program_running || fail "the program ended during Q(46)"
    calculation_running || fail "Q(46) ended on its own before the close"
    timeout 10 "$wm_close" "$main" || fail "could not send WM_DELETE_WINDOW"
    closed_at="$(now_ms)"
    # How long the calculation took to end, and then the program.
    wait_ms "$CLOSE_BOUND_MS" eval '! calculation_running'
    stopped+=("$waited")
    wait_ms "$CLOSE_BOUND_MS" program_ended
    waited=$(($(now_ms) - closed_at))
    ((waited <= CLOSE_BOUND_MS)) || fail "the program still runs $waited ms after its window was closed during Q(46)"
    wait "$app_pid"
    app_rc=$?
    ((app_rc == 0)) || fail "the program exited with code $app_rc after a close during Q(46)"
    closes+=("$waited")
done
echo "closes under load ended Q(46) after (ms): ${stopped[*]}"
echo "and the program after (ms): ${closes[*]}"

step "Escape during A(4, 1), $ROUNDS times"
start_program
select_all_and_type "${EDIT1[@]}" 4
select_all_and_type "${EDIT2[@]}" 1
escapes=()
for ((round = 1; round <= ROUNDS; round++)); do
    start_calculation "A(4, 1)" "${BUTTON1[@]}"
    sleep "0.$(((round - 1) % 5 * 2))"
    calculation_running || fail "A(4, 1) ended on its own before Escape"
    xdo key Escape
    wait_ms "$ESCAPE_BOUND_MS" eval '! calculation_running' ||
        fail "A(4, 1) still runs $waited ms after Escape (round $round)"
    escapes+=("$waited")
done
echo "Escape under load ended A(4, 1) after (ms): ${escapes[*]}"
program_running || fail "the program ended after the Escapes"
stop_load

echo "PASS ($((SECONDS - start_time)) s)"
