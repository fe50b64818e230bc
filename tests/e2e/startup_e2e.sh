#!/usr/bin/env bash
# Starts of the program that once failed or hung: a platform plugin that does
# not exist, a huge stack limit, and a session bus that takes connections but
# never answers.
#
# Usage: startup_e2e.sh CASE PROGRAM
#   CASE      bogus-platform | huge-stack | silent-bus
#   PROGRAM   the built ackermann-und-hofstadter executable
#
# Every wait is bounded; the X server, the fake bus and the program are always
# stopped on exit.

set -uo pipefail

readonly TOTAL_SECONDS=100

case_name="${1:?usage: startup_e2e.sh CASE PROGRAM}"
program="${2:?usage: startup_e2e.sh CASE PROGRAM}"

# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh" startup-e2e Xvfb xdotool xwininfo timeout setpriv python3
fail_logs=(bus)
bus_pid=""

cleanup_own() {
    if [[ -n "$bus_pid" ]]; then
        kill "$bus_pid" 2>/dev/null
        wait "$bus_pid" 2>/dev/null
    fi
}

isolated_environment
unset DBUS_SESSION_BUS_ADDRESS

# start_program LIMITS: runs the shell command LIMITS (ulimit ...), then the
# program; waits for its window and sets $main and $seconds, how long that took.
start_program() {
    app_rc=""
    local started=$EPOCHREALTIME
    setpriv --pdeathsig KILL bash -c "$1"'; exec "$0"' "$program" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_for_main_window 30
    seconds="$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
}

close_program() {
    kill -TERM "$app_pid"
    wait_for_exit 5 SIGTERM
    ((app_rc == 0)) || fail "the program ended with $(describe_exit "$app_rc") after SIGTERM"
}

virtual_kib() {
    awk '/^VmSize:/ { print $2 }' "/proc/$app_pid/status"
}

# --- the cases ---------------------------------------------------------------

case_bogus_platform() {
    step "QT_QPA_PLATFORM=bogus"
    QT_QPA_PLATFORM=bogus timeout 20 "$program" >"$work/app.log" 2>&1
    local rc=$?
    cat "$work/app.log"
    ((rc == 1)) || fail "the program ended with $(describe_exit "$rc"), expected exit code 1"
    head -n 1 "$work/app.log" | grep -q '^Das Programm braucht eine grafische Sitzung' ||
        fail "the first line is not the German one"
    grep -qF 'Could not find the Qt platform plugin "bogus"' "$work/app.log" || fail "Qt's reason is missing"
    grep -q '^Available platform plugins are: .*xcb' "$work/app.log" || fail "Qt's list of platform plugins is missing"
    tail -n 1 "$work/app.log" | grep -q '„bogus“.*QT_QPA_PLATFORM=xcb' ||
        fail "the last line does not tell the way around the missing plugin"
}

# With a stack limit of gigabytes every thread would be given that much; the
# idle program's address space stays that of the usual 8 MiB limit.
case_huge_stack() {
    start_xvfb 1280 1024
    export QT_QPA_PLATFORM=xcb
    local limit usual
    start_program ":"
    sleep 1
    usual="$(virtual_kib)"
    echo "ulimit -s $(ulimit -s): window after $seconds s, idle VmSize $usual KiB"
    close_program
    for limit in 1000000 30000000 100000000 unlimited; do
        start_program "ulimit -s $limit"
        sleep 1
        local size
        size="$(virtual_kib)"
        echo "ulimit -s $limit: window after $seconds s, idle VmSize $size KiB"
        ((size < usual + usual / 4)) || fail "under ulimit -s $limit the idle VmSize is $size KiB, against $usual"
        close_program
    done
}

# A session bus that takes every connection and never says a word.
case_silent_bus() {
    start_xvfb 1280 1024
    export QT_QPA_PLATFORM=xcb
    setpriv --pdeathsig KILL python3 -c '
import socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(64)
print("listening", flush=True)
held = []
while True:
    held.append(server.accept()[0])
' "$work/silent-bus" >"$work/bus.log" 2>&1 &
    bus_pid=$!
    bus_ready() { grep -q listening "$work/bus.log"; }
    until_true 10 bus_ready || fail "the silent bus did not start"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/silent-bus"
    start_program ":"
    echo "window after $seconds s with a silent session bus"
    grep -q '^Der Sitzungsbus (D-Bus) antwortet nicht: .*Bildschirmleser' "$work/app.log" ||
        fail "the program does not say that it runs without the session bus"
    awk -v s="$seconds" 'BEGIN { exit !(s <= 5) }' || fail "the window took $seconds s, more than 5 s"
    close_program
}

case "$case_name" in
bogus-platform) case_bogus_platform ;;
huge-stack) case_huge_stack ;;
silent-bus) case_silent_bus ;;
*) fail "no case $case_name" ;;
esac

echo "PASS $case_name ($((SECONDS - start_time)) s)"
