#!/usr/bin/env bash
# Drives the built program in a private X server the way a user would: mouse
# clicks at the controls, typing, Tab, Enter, Escape and the clipboard, with
# no window manager. Result fields are read by selecting their text and
# copying it. Error boxes are recognised by their caption, the program title.
#
# Usage: window_e2e.sh PROGRAM WM_CLOSE
#   PROGRAM   the built ackermann-und-hofstadter executable
#   WM_CLOSE  the helper that sends WM_DELETE_WINDOW (the close box)
#
# Every wait polls for its condition and is bounded; the whole run is bounded
# by TOTAL_SECONDS. The X server and the program are always stopped on exit.

set -uo pipefail

readonly TOTAL_SECONDS=90

# The program runs under a name of our choosing so that the caption of its
# error boxes shows that the title comes from the file name: the directory
# and everything from the first "." go, the rest after the first character is
# lower-cased.
readonly RUN_NAME="Ackermann-Und-Hofstadter.E2E"
readonly BOX_TITLE="Ackermann-und-hofstadter"

# Centres of the controls in client-area pixels.
readonly -a EDIT1=(64 66) EDIT2=(168 66) EDIT3=(116 130) BUTTON1=(72 100)
readonly -a EDIT4=(340 58) BUTTON3=(341 100) BUTTON4=(437 100) EDIT5=(388 130)

program="${1:?usage: window_e2e.sh PROGRAM WM_CLOSE}"
wm_close="${2:?usage: window_e2e.sh PROGRAM WM_CLOSE}"

# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh" window-e2e Xvfb xdotool xclip xwininfo xprop timeout setpriv

boxes() {
    visible_windows_named "$BOX_TITLE"
}

# wait_for_box WHAT: waits for exactly one error box, with the keyboard
# focus, and sets $box to it.
wait_for_box() {
    until_true 15 box_is_open || fail "no error box captioned \"$BOX_TITLE\" appeared after $1"
    local count
    count="$(wc -w <<<"$box")"
    ((count == 1)) || fail "$count error boxes are open after $1"
    until_true 10 focus_is "$box" || fail "the error box shown after $1 did not get the keyboard focus"
}

# When the box has gone, the main window is active again.
wait_until_box_closed() {
    until_true 10 no_box_is_open || fail "the error box is still open after $1"
    until_true 10 focus_is "$main" || fail "the main window did not get the keyboard focus back after $1"
    program_running || fail "the program ended after $1"
}

# expect_field WHAT X Y TEXT: the field shows TEXT; a result that arrives a
# little later than the click is waited for.
expect_field() {
    local what="$1" x="$2" y="$3" expected="$4" end text=""
    deadline 15
    while ((SECONDS <= end)); do
        read_field "$x" "$y"
        [[ "$text" == "$expected" ]] && return 0
        sleep 0.2
    done
    fail "$what shows \"$text\", expected \"$expected\""
}

# --- X server ----------------------------------------------------------------

isolated_environment
step "starting Xvfb"
start_xvfb 1920 1080
export QT_QPA_PLATFORM=xcb

# --- program -----------------------------------------------------------------

# start_program: starts the program, waits for its window and gives it the
# keyboard focus; sets $app_pid and $main.
start_program() {
    app_rc=""
    step "starting the program as $RUN_NAME"
    cp -f "$program" "$work/$RUN_NAME" || fail "cannot copy $program"
    setpriv --pdeathsig KILL "$work/$RUN_NAME" >"$work/app.log" 2>&1 &
    app_pid=$!
    wait_for_main_window 20

    # Without a window manager the window is placed as designed and its client
    # area is its whole size.
    geometry="$(timeout 5 xwininfo -id "$main" |
        awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF}
             END{print x "," y " " w "x" h}')"
    [[ "$geometry" == "771,290 540x224" ]] || fail "the window is at $geometry, expected 771,290 540x224"

    # A window manager gives the new window the keyboard focus; here we do.
    xdo windowfocus --sync "$main"
}

start_program

step "the window's icon has a picture of every size it is asked for"
icon_sizes() {
    timeout 5 xprop -id "$main" -len 100000000 _NET_WM_ICON |
        grep -oE 'Icon \([0-9]+ x [0-9]+\)' | grep -oE '[0-9]+ x' | tr -d ' x' | sort -n | tr '\n' ' '
}
has_every_icon_size() { [[ "$(icon_sizes)" == "16 24 32 48 256 " ]]; }
until_true 5 has_every_icon_size || fail "the window's icon has the sizes $(icon_sizes), expected 16 24 32 48 256"

# --- Ackermann panel: the initial texts are no numbers -----------------------

step "Enter on the initially focused Berechnen reports the text n"
xdo key Return
wait_for_box "Enter on the initial focus"

# The box is modal: a click on Berechnen in the main window starts nothing.
# Were it to run, a second box would be open and Enter would close only one.
click "${BUTTON1[@]}"
xdo key Return
wait_until_box_closed "Enter"

step "after the box, Berechnen has the focus again; its box closes with OK"
xdo key Return
wait_for_box "Enter after the first box"
box_geometry="$(timeout 5 xdotool getwindowgeometry --shell "$box")" || fail "the error box has no geometry"
eval "$box_geometry"           # sets WIDTH and HEIGHT
# OK is the box's only button, at its lower right corner.
xdo mousemove --window "$box" $((WIDTH - 52)) $((HEIGHT - 24)) click 1
wait_until_box_closed "a click on its OK button ($((WIDTH - 52)),$((HEIGHT - 24)) of ${WIDTH}x${HEIGHT})"
expect_field "Edit3 after the failed Berechnen" "${EDIT3[@]}" "ackermann(n,m)"

step "A(2, 3) = 9"
select_all_and_type "${EDIT1[@]}" 2
xdo key Tab                    # Tab selects the whole "m", so typing replaces it
xdo type --delay 30 -- 3
click "${BUTTON1[@]}"
expect_field "Edit3 after A(2, 3)" "${EDIT3[@]}" 9
expect_field "Edit2 typed after Tab" "${EDIT2[@]}" 3
no_box_is_open || fail "an error box is open after A(2, 3)"

# --- Hofstadter panel ----------------------------------------------------------

step "Q(10) = 6"
select_all_and_type "${EDIT4[@]}" 10
click "${BUTTON3[@]}"
expect_field "Edit5 after Q(10)" "${EDIT5[@]}" 6

step "Neu empties both fields and puts the cursor into Edit4"
click "${BUTTON4[@]}"
# An empty field cannot be copied, so text is typed after its end: what the
# field then shows is that text alone only if the field was empty. Edit4 is
# typed into without a click, so it also must have the focus.
xdo key End
xdo type --delay 30 -- 7
expect_field "Edit4 after Neu and typing 7" "${EDIT4[@]}" 7
click "${EDIT5[@]}"
xdo key End
xdo type --delay 30 -- Z
expect_field "Edit5 after Neu and typing Z" "${EDIT5[@]}" Z

# --- stack overflow, then the close box ------------------------------------------

step "n = -1 overflows the stack; Escape closes the box"
select_all_and_type "${EDIT1[@]}" -1
click "${BUTTON1[@]}"
wait_for_box "Berechnen with n = -1"
xdo key Escape
wait_until_box_closed "Escape"
expect_field "Edit3 after the overflow" "${EDIT3[@]}" 9

step "the close box ends the program with exit code 0"
timeout 10 "$wm_close" "$main" || fail "could not send WM_DELETE_WINDOW to the window"
wait_for_exit 10 "its window was closed"
((app_rc == 0)) || fail "the program exited with code $app_rc"

# --- long calculations ------------------------------------------------------------

step "Escape cancels a long calculation; the fields keep their texts"
start_program
select_all_and_type "${EDIT4[@]}" 60     # about 10^14 calls: it would run for days
click "${BUTTON3[@]}"
until_true 5 calculation_running || fail "Q(60) did not start"
xdo key Escape
expect_field "Edit5 after the cancelled Q(60)" "${EDIT5[@]}" q
select_all_and_type "${EDIT4[@]}" 20
click "${BUTTON3[@]}"
expect_field "Edit5 after Q(20), right after cancelling" "${EDIT5[@]}" 12

step "the close box during a long calculation ends the program with exit code 0"
select_all_and_type "${EDIT4[@]}" 60
click "${BUTTON3[@]}"
until_true 5 calculation_running || fail "Q(60) did not start before the close"
program_running || fail "the program ended during the calculation"
closed_at=$(date +%s%N)
timeout 10 "$wm_close" "$main" || fail "could not send WM_DELETE_WINDOW during the calculation"
until_true 10 program_ended || fail "the program still runs 10 s after its window was closed during a calculation"
ended_at=$(date +%s%N)
wait "$app_pid"
app_rc=$?
((app_rc == 0)) || fail "the program exited with code $app_rc after a close during a calculation"
echo "closed during a calculation: ended after $(((ended_at - closed_at) / 1000000)) ms"

echo "PASS ($((SECONDS - start_time)) s)"
