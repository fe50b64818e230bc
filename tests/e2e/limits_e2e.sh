#!/usr/bin/env bash
# Starts the built program under tight limits and in odd environments, each
# case in its own private X server, and drives it with xdotool the way
# window_e2e.sh does (no window manager).
#
# Usage: limits_e2e.sh CASE PROGRAM WM_CLOSE
#   CASE      no-display | stack | address-space | destroyed-window |
#             tall-box | caption | tight-v130000 | tight-v150000 |
#             tight-v240000 | tight-v250000 | tight-d150000
#   PROGRAM   the built ackermann-und-hofstadter executable
#   WM_CLOSE  the helper that sends WM_DELETE_WINDOW (the close box)
#
# Every wait polls for its condition and is bounded; the whole run is bounded
# by TOTAL_SECONDS. The X server and the program are always stopped on exit.

set -uo pipefail

readonly TOTAL_SECONDS=100
readonly SCREEN_WIDTH=1920 SCREEN_HEIGHT=1080

# Centres of the controls in client-area pixels.
readonly -a EDIT1=(64 66) EDIT2=(168 66) EDIT3=(116 130) BUTTON1=(72 100)
readonly -a EDIT4=(340 58) BUTTON3=(341 100) EDIT5=(388 130)

case_name="${1:?usage: limits_e2e.sh CASE PROGRAM WM_CLOSE}"
program="${2:?usage: limits_e2e.sh CASE PROGRAM WM_CLOSE}"
wm_close="${3:?usage: limits_e2e.sh CASE PROGRAM WM_CLOSE}"

# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh" limits-e2e Xvfb xdotool xclip xwininfo xprop timeout setpriv

# --- X server ----------------------------------------------------------------

# The program sees only what a case gives it.
isolated_environment

# --- program -----------------------------------------------------------------

# launch NAME LIMITS: starts a copy of the program called NAME after running
# the shell command LIMITS (ulimit ...); sets $app_pid.
launch() {
    app_rc=""
    cp -f "$program" "$work/$1" || fail "cannot copy $program"
    setpriv --pdeathsig KILL bash -c "$2"'; exec "$0"' "$work/$1" >"$work/app.log" 2>&1 &
    app_pid=$!
}

# start_program NAME LIMITS: launches the program, waits for its window and
# gives it the keyboard focus; sets $main.
start_program() {
    step "starting the program as $1${2:+ after: $2}"
    launch "$1" "${2:-:}"
    wait_for_main_window 20
    xdo windowfocus --sync "$main"
}

close_program() {
    timeout 10 "$wm_close" "$main" || fail "could not send WM_DELETE_WINDOW to the window"
    wait_for_exit 10 "its window was closed"
    ((app_rc == 0)) || fail "the program ended with $(describe_exit "$app_rc") after its window was closed"
}

# The error boxes: top-level windows shown for the main window. They are
# found by that bond, not by their caption, since the caption is under test.
boxes() {
    local id transient
    for id in $(timeout 5 xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ {print $1}'); do
        transient="$(timeout 5 xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null)"
        [[ "$transient" == *"window id # 0x"* ]] || continue
        (($(printf '%d' "${transient##*# }") == main)) || continue
        timeout 5 xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && printf '%d\n' "$id"
    done
}

# wait_for_box WHAT: waits for exactly one error box and sets $box and its
# geometry $box_x, $box_y, $box_width, $box_height.
wait_for_box() {
    until_true 15 box_is_open || fail "no error box appeared after $1"
    (($(wc -w <<<"$box") == 1)) || fail "$(wc -w <<<"$box") error boxes are open after $1"
    until_true 10 focus_is "$box" || fail "the error box shown after $1 did not get the keyboard focus"
    local geometry
    geometry="$(timeout 5 xwininfo -id "$box" |
        awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF}
             END{print x, y, w, h}')" || fail "the error box has no geometry"
    read -r box_x box_y box_width box_height <<<"$geometry"
}

# close_box_with_ok WHAT: clicks the OK button, the box's only one, at its
# lower right corner, as a user must be able to.
close_box_with_ok() {
    xdo mousemove --window "$box" $((box_width - 52)) $((box_height - 24)) click 1
    until_true 10 no_box_is_open || fail "a click on OK did not close the error box shown after $1"
    program_running || fail "the program ended after $1"
}

expect_field() {
    local what="$1" x="$2" y="$3" expected="$4" end text=""
    deadline 15
    while ((SECONDS <= end)); do
        box_is_open && fail "an error box is open instead of $what showing \"$expected\""
        read_field "$x" "$y"
        [[ "$text" == "$expected" ]] && return 0
        sleep 0.2
    done
    fail "$what shows \"$text\", expected \"$expected\""
}

compute_ackermann() {
    select_all_and_type "${EDIT1[@]}" "$1"
    xdo key Tab
    xdo type --delay 30 -- "$2"
    click "${BUTTON1[@]}"
}

compute_hofstadter() {
    select_all_and_type "${EDIT4[@]}" "$1"
    click "${BUTTON3[@]}"
}

# --- the cases ---------------------------------------------------------------

# run_without_display WHAT VARIABLES...: the program, started with only these
# environment variables for the display, ends with exit code 1 and says first,
# in German, that it needs a graphical session, then Qt's reason.
run_without_display() {
    local what="$1" rc
    shift
    env "$@" timeout 20 "$program" >"$work/app.log" 2>&1
    rc=$?
    ((rc == 1)) || fail "$what: the program ended with $(describe_exit "$rc"), expected exit code 1"
    head -n 1 "$work/app.log" | grep -q 'grafische Sitzung' ||
        fail "$what: the program did not say first that it needs a graphical session"
    grep -q 'could not connect to display' "$work/app.log" || fail "$what: Qt's reason is missing"
    echo "$what: $(head -n 1 "$work/app.log")"
}

case_no_display() {
    step "no display at all"
    run_without_display "no display" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
    step "an explicit platform that finds no display"
    run_without_display "QT_QPA_PLATFORM=xcb, no display" -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb

    step "an explicit platform is honoured: offscreen needs no display"
    launch "ackermann-und-hofstadter" "unset DISPLAY WAYLAND_DISPLAY; export QT_QPA_PLATFORM=offscreen"
    sleep 2
    program_running || fail "the program ended on the offscreen platform with $(wait "$app_pid"; describe_exit $?)"
    kill -TERM "$app_pid"
    wait_for_exit 10 "SIGTERM on the offscreen platform"
    ((app_rc == 0)) || fail "the program ended with $(describe_exit "$app_rc") after SIGTERM"
}

case_stack() {
    start_xvfb "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
    export QT_QPA_PLATFORM=xcb
    local hard
    hard="$(ulimit -H -s)"
    if [[ "$hard" != unlimited ]] && ((hard < 1024)); then
        fail "this shell's hard stack limit is $hard KiB; the case needs at least 1024"
    fi
    # A soft limit of 64 KiB is too little for Qt's start; the program raises it.
    start_program "ackermann-und-hofstadter" "ulimit -S -s 64"
    compute_ackermann 2 3
    expect_field "Edit3 after A(2, 3) with a soft stack limit of 64 KiB" "${EDIT3[@]}" 9
    close_program

    # Soft and hard limit of 64 KiB: nothing to raise.
    step "starting the program after: ulimit -s 64"
    launch "ackermann-und-hofstadter" "ulimit -s 64"
    wait_for_exit 10 "its start with a hard stack limit of 64 KiB"
    ((app_rc != 0 && app_rc < 128)) ||
        fail "with a hard stack limit of 64 KiB the program ended with $(describe_exit "$app_rc")"
    (($(wc -l <"$work/app.log") == 1)) || fail "with a hard stack limit of 64 KiB the program wrote not one line"
    grep -q 'Stack' "$work/app.log" || fail "the program did not say that its stack is too small"
    echo "hard limit 64 KiB: $(describe_exit "$app_rc"): $(cat "$work/app.log")"
}

case_address_space() {
    start_xvfb "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
    export QT_QPA_PLATFORM=xcb
    # The stack overflow's box as it looks without a limit, to compare with.
    start_program "ackermann-und-hofstadter"
    compute_hofstadter 100000
    wait_for_box "Q(100000) without a limit"
    local reference="${box_width}x${box_height}"
    echo "the box for Stack-Überlauf. measures $reference"
    close_box_with_ok "Q(100000) without a limit"
    close_program

    start_program "ackermann-und-hofstadter" "ulimit -v 400000"
    compute_ackermann 2 3
    expect_field "Edit3 after A(2, 3) under ulimit -v 400000" "${EDIT3[@]}" 9
    step "Q(100000) still overflows the stack"
    compute_hofstadter 100000
    wait_for_box "Q(100000) under ulimit -v 400000"
    # The box shows the same text as without the limit exactly when it has
    # the same size; a thread that cannot start would say so at length.
    [[ "${box_width}x${box_height}" == "$reference" ]] ||
        fail "the box for Q(100000) under ulimit -v 400000 measures ${box_width}x${box_height}, not $reference as for \"Stack-Überlauf.\""
    close_box_with_ok "Q(100000) under ulimit -v 400000"
    expect_field "Edit5 after the overflow" "${EDIT5[@]}" q
    close_program
}

case_destroyed_window() {
    start_xvfb "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
    export QT_QPA_PLATFORM=xcb
    start_program "ackermann-und-hofstadter"
    step "another client destroys the main window"
    xdo windowclose "$main"
    wait_for_exit 10 "its window was destroyed"
    ((app_rc == 0)) || fail "the program ended with $(describe_exit "$app_rc") after its window was destroyed"

    start_program "ackermann-und-hofstadter"
    step "another client destroys the main window during a long calculation"
    compute_hofstadter 60
    until_true 5 calculation_running || fail "Q(60) did not start"
    program_running || fail "the program ended during the calculation"
    xdo windowclose "$main"
    wait_for_exit 10 "its window was destroyed during a calculation"
    ((app_rc == 0)) ||
        fail "the program ended with $(describe_exit "$app_rc") after its window was destroyed during a calculation"

    start_program "ackermann-und-hofstadter"
    step "another client destroys the main window while an error box is open"
    xdo key Return
    wait_for_box "Enter on the initial focus"
    xdo windowclose "$main"
    wait_for_exit 10 "its window was destroyed under an error box"
    ((app_rc == 0)) ||
        fail "the program ended with $(describe_exit "$app_rc") after its window was destroyed under an error box"
}

case_tall_box() {
    start_xvfb "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
    export QT_QPA_PLATFORM=xcb
    start_program "ackermann-und-hofstadter"
    step "300 lines of \"1\" pasted into Edit1"
    local lines
    lines="$(printf '1\n%.0s' {1..299})1"
    put_into_clipboard "$lines"
    click "${EDIT1[@]}"
    xdo key ctrl+a ctrl+v
    click "${BUTTON1[@]}"
    wait_for_box "Berechnen on 300 lines"
    echo "the box is ${box_width}x${box_height} at $box_x,$box_y on a ${SCREEN_WIDTH}x${SCREEN_HEIGHT} screen"
    ((box_x >= 0 && box_y >= 0 && box_x + box_width <= SCREEN_WIDTH && box_y + box_height <= SCREEN_HEIGHT)) ||
        fail "the box for 300 lines (${box_width}x${box_height} at $box_x,$box_y) does not fit the screen"
    close_box_with_ok "Berechnen on 300 lines"
    close_program
}

# expect_box_caption NAME CAPTION: the program run as NAME captions its error
# box exactly CAPTION, in both of the window's name properties.
expect_box_caption() {
    start_program "$1"
    xdo key Return
    wait_for_box "Enter on the initial focus"
    local shown
    shown="$(timeout 5 xdotool getwindowname "$box")"
    [[ "$shown" == "$2" ]] || fail "run as $(printf '%q' "$1"), the box is captioned \"$shown\", expected \"$2\""
    if [[ -z "$2" ]]; then
        # xprop shows an empty text as nothing after "=", or as "".
        local property value
        for property in WM_NAME _NET_WM_NAME; do
            value="$(timeout 5 xprop -id "$box" -notype "$property")"
            [[ "$value" == "$property = " || "$value" == "$property = \"\"" ]] ||
                fail "run as $(printf '%q' "$1"), the box has $value"
        done
    fi
    echo "run as $(printf '%q' "$1"): caption \"$shown\""
    close_box_with_ok "the box of $(printf '%q' "$1")"
    close_program
}

case_caption() {
    start_xvfb "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
    export QT_QPA_PLATFORM=xcb
    expect_box_caption ".hidden" ""
    expect_box_caption "BAD$(printf '\xff\xfe')NAME" "Bad$(printf '\xef\xbf\xbd\xef\xbf\xbd')name"
}

# --- tight limits --------------------------------------------------------------

# The box a calculation shows when it cannot start, as A(2, 3) shows it when
# the address space leaves the program 16 MiB beyond what it holds at rest:
# sets $not_started_box to its size, to tell it from any other box.
measure_not_started_box() {
    start_program "ackermann-und-hofstadter" "ulimit -v 400000"
    local at_rest
    at_rest="$(awk '/^VmSize:/ {print $2}' "/proc/$app_pid/status")"
    [[ -n "$at_rest" ]] || fail "the program's size at rest cannot be read"
    close_program
    start_program "ackermann-und-hofstadter" "ulimit -v $((at_rest + 16384))"
    compute_ackermann 2 3
    wait_for_box "A(2, 3) with 16 MiB beyond the size at rest ($at_rest KiB)"
    not_started_box="${box_width}x${box_height}"
    echo "the box of a calculation that cannot start measures $not_started_box"
    close_box_with_ok "A(2, 3) with 16 MiB beyond the size at rest"
    close_program
}

# after_click WHAT: waits until the calculation just asked for shows its box
# or is seen running; sets $outcome to "box" or "running" (a calculation that
# has ended by then counts as running).
after_click() {
    local end
    deadline 3
    while ((SECONDS <= end)); do
        program_running || fail "the program ended during $1: $(wait "$app_pid"; describe_exit $?)"
        box_is_open && break
        sleep 0.2
    done
    if box_is_open; then
        wait_for_box "$1"
        [[ "${box_width}x${box_height}" == "$not_started_box" ]] ||
            fail "$1 shows a box of ${box_width}x${box_height}, not the one of a calculation that cannot start ($not_started_box)"
        close_box_with_ok "$1"
        outcome="box"
    else
        outcome="running"
    fi
}

# case_tight LIMITS: under these limits the program either starts or ends at
# once with one German line; A(4, 1) either runs until Escape ends it or shows
# the box of a calculation that cannot start, and Q(30) gives 16 or the same
# box; closing the window then ends it with exit code 0. The last line tells
# the outcome.
case_tight() {
    local limits="$1" start a41 q30
    start_xvfb "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
    export QT_QPA_PLATFORM=xcb
    measure_not_started_box

    step "starting the program after: $limits"
    launch "ackermann-und-hofstadter" "$limits"
    window_or_end() {
        program_ended && return 0
        main="$(visible_windows_named "$MAIN_TITLE")"
        [[ -n "$main" ]]
    }
    until_true 20 window_or_end || fail "neither a window nor an end 20 s after the start under $limits"
    if program_ended; then
        wait "$app_pid"
        app_rc=$?
        ((app_rc != 0 && app_rc < 128)) || fail "under $limits the program ended at start with $(describe_exit "$app_rc")"
        (($(wc -l <"$work/app.log") == 1)) || fail "under $limits the program wrote not one line at its end"
        grep -q '^Das Programm ' "$work/app.log" || fail "under $limits the program did not say why in German"
        echo "OUTCOME $limits: no window, $(describe_exit "$app_rc"): $(cat "$work/app.log")"
        return
    fi
    [[ "$(wc -w <<<"$main")" == 1 ]] || fail "more than one window \"$MAIN_TITLE\": $main"
    xdo windowfocus --sync "$main"

    step "A(4, 1) under $limits"
    compute_ackermann 4 1
    after_click "A(4, 1) under $limits"
    a41="$outcome"
    if [[ "$a41" == running ]]; then
        sleep 1
        box_is_open && fail "A(4, 1) under $limits opened a box while it ran"
        program_running || fail "the program ended during A(4, 1) under $limits"
        xdo key Escape
        # The field is read once the window takes clicks again: Escape ended it.
        expect_field "Edit3 after Escape during A(4, 1)" "${EDIT3[@]}" "ackermann(n,m)"
        a41="ran, Escape ended it"
    else
        a41="box: Die Berechnung kann nicht starten"
    fi

    step "Q(30) under $limits"
    compute_hofstadter 30
    after_click "Q(30) under $limits"
    if [[ "$outcome" == running ]]; then
        expect_field "Edit5 after Q(30) under $limits" "${EDIT5[@]}" 16
        q30="16"
    else
        q30="box: Die Berechnung kann nicht starten"
    fi
    close_program
    grep -q 'Thread creation error' "$work/app.log" && fail "under $limits a thread could not be made: $(cat "$work/app.log")"
    echo "OUTCOME $limits: window; A(4, 1): $a41; Q(30): $q30"
}

# A box minimised through its title bar comes back when the window it blocks
# is activated, as a click on that window or the taskbar does: it never
# leaves the program blocked out of sight.
case_minimised_box() {
    start_xvfb "$SCREEN_WIDTH" "$SCREEN_HEIGHT"
    start_openbox
    export QT_QPA_PLATFORM=xcb
    # openbox frames the windows, so they are not the root's children: the
    # box is found by its caption.
    boxes() { visible_windows_named "ackermann-und-hofstadter"; }
    start_program "ackermann-und-hofstadter"
    xdo windowactivate --sync "$main"
    xdo key Return
    until_true 15 box_is_open || fail "no error box appeared after Enter on the initial focus"
    until_true 10 focus_is "$box" || fail "the error box did not get the keyboard focus"
    local shown="$box"
    step "the box minimised"
    xdo windowminimize --sync "$shown"
    until_true 10 no_box_is_open || fail "the box did not minimise"
    step "the blocked window activated"
    xdo windowactivate "$main"
    until_true 10 box_is_open || fail "the box stayed minimised after its window was activated"
    [[ "$box" == "$shown" ]] || fail "another box came back: $box, not $shown"
    until_true 10 focus_is "$box" || fail "the box came back without the keyboard focus"
    xdo key Return
    until_true 10 no_box_is_open || fail "Enter did not close the box that came back"
    close_program
}

case "$case_name" in
tight-v130000) case_tight "ulimit -v 130000" ;;
tight-v150000) case_tight "ulimit -v 150000" ;;
tight-v240000) case_tight "ulimit -v 240000" ;;
tight-v250000) case_tight "ulimit -v 250000" ;;
tight-d150000) case_tight "ulimit -d 150000" ;;
no-display) case_no_display ;;
minimised-box) case_minimised_box ;;
stack) case_stack ;;
address-space) case_address_space ;;
destroyed-window) case_destroyed_window ;;
tall-box) case_tall_box ;;
caption) case_caption ;;
*)
    echo "limits_e2e.sh: no case $case_name" >&2
    exit 2
    ;;
esac

echo "PASS $case_name ($((SECONDS - start_time)) s)"
