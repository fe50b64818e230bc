#!/usr/bin/env bash
# The window's frame under weston's X11 window manager: Xwayland's windows
# framed by weston, which runs nested in a private Xvfb server. The designed
# position runs off weston's output, so the window is moved inside it; its
# frame must lie wholly inside too, and the window work as ever. weston 10 (Debian 12) reports no frame
# extents, so Qt is not told of the frame: the window keeps its size and is
# moved no farther than its frame must be. A later weston reports them: the
# frame then has the designed outer size.
#
# Usage: frame_e2e.sh PROGRAM WM_CLOSE
#
# Every wait polls for its condition and is bounded; the whole run is bounded
# by TOTAL_SECONDS. weston, the X servers and the program are stopped on exit.

set -uo pipefail

readonly TOTAL_SECONDS=80
# weston's output: narrower than the designed window's right edge (771 + 540).
readonly OUTPUT_W=1200 OUTPUT_H=850
readonly OUTER_W=540 OUTER_H=224

program="${1:?usage: frame_e2e.sh PROGRAM WM_CLOSE}"
wm_close="${2:?usage: frame_e2e.sh PROGRAM WM_CLOSE}"

# shellcheck source=harness.sh
source "$(dirname "$0")/harness.sh" frame-e2e Xvfb Xwayland weston xdotool xclip xwininfo xprop timeout setpriv

weston_pid=""
cleanup_own() {
    if [[ -n "$weston_pid" ]]; then
        kill "$weston_pid" 2>/dev/null
        wait "$weston_pid" 2>/dev/null
    fi
}
fail_logs=(weston)

isolated_environment

start_xvfb 1600 1000
step "weston with Xwayland"
printf '[core]\nidle-time=0\n[shell]\npanel-position=none\n[input-method]\npath=\n' >"$work/weston.ini"
setpriv --pdeathsig KILL weston --backend=x11-backend.so --shell=desktop-shell.so --width="$OUTPUT_W" \
    --height="$OUTPUT_H" --socket="frame-e2e-$$" --config="$work/weston.ini" --xwayland >"$work/weston.log" 2>&1 &
weston_pid=$!
xwayland_display() {
    kill -0 "$weston_pid" 2>/dev/null || fail "weston ended at start"
    grep -q 'listening on display :[0-9]' "$work/weston.log"
}
until_true 20 xwayland_display || fail "weston started no X server"
DISPLAY="$(grep -o 'listening on display :[0-9]*' "$work/weston.log" | head -n 1 | grep -o ':[0-9]*')"
export DISPLAY QT_QPA_PLATFORM=xcb
echo "Xwayland on $DISPLAY"

step "starting the program"
setpriv --pdeathsig KILL "$program" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for_main_window 20

supported="$(timeout 5 xprop -root _NET_SUPPORTED)"
echo "$supported"
[[ "$supported" == *_NET_WM_STATE* ]] || fail "no window manager runs on $DISPLAY"
reports_extents=false
[[ "$supported" == *_NET_FRAME_EXTENTS* ]] && reports_extents=true

# frame_geometry: sets $frame to the window manager's window that holds the
# main window, and $frame_x, $frame_y, $frame_w, $frame_h to its outer
# rectangle; fails (returns 1) while the window is not framed.
frame_geometry() {
    local parent
    main="$(visible_windows_named "$MAIN_TITLE")"
    [[ -n "$main" && "$(wc -w <<<"$main")" == 1 ]] || return 1
    parent="$(timeout 5 xwininfo -id "$main" -children 2>/dev/null | awk '/Parent window id:/ {print $4}')"
    [[ -n "$parent" ]] || return 1
    timeout 5 xwininfo -id "$parent" 2>/dev/null | grep -q '(the root window)' && return 1
    frame="$parent"
    read -r frame_x frame_y frame_w frame_h < <(timeout 5 xwininfo -id "$frame" |
        awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF}
             /Border width:/{b=$NF} END{print x - b, y - b, w + 2 * b, h + 2 * b}')
    [[ -n "$frame_h" ]]
}

frame_inside() {
    frame_geometry && ((frame_x >= 0 && frame_y >= 0 && frame_x + frame_w <= OUTPUT_W && frame_y + frame_h <= OUTPUT_H))
}

step "the frame on the screen"
until_true 20 frame_inside ||
    fail "the frame ${frame_w:-?}x${frame_h:-?} at ${frame_x:-?},${frame_y:-?} runs off the ${OUTPUT_W}x${OUTPUT_H} screen"
# It stays there: nothing moves it out again.
sleep 1.5
frame_inside || fail "the frame moved off the screen again: ${frame_w}x${frame_h} at $frame_x,$frame_y"
read -r client_w client_h < <(timeout 5 xwininfo -id "$main" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print w, h}')
echo "frame ${frame_w}x${frame_h} at $frame_x,$frame_y; window ${client_w}x${client_h}; frame extents reported: $reports_extents"
if [[ "$reports_extents" == true ]]; then
    [[ "${frame_w}x${frame_h}" == "${OUTER_W}x${OUTER_H}" ]] ||
        fail "the frame measures ${frame_w}x${frame_h}, not the designed outer size ${OUTER_W}x${OUTER_H}"
else
    timeout 5 xprop -id "$main" _NET_FRAME_EXTENTS | grep -q 'not found' || fail "the window has frame extents set"
    # The designed position runs off to the right only: the frame is moved
    # left until it touches the right edge, no farther.
    ((frame_x + frame_w == OUTPUT_W)) ||
        fail "the frame ends at x $((frame_x + frame_w)), not at the screen's edge $OUTPUT_W"
    [[ "${client_w}x${client_h}" == "${OUTER_W}x${OUTER_H}" ]] ||
        fail "the window measures ${client_w}x${client_h}, not ${OUTER_W}x${OUTER_H} as without a known frame"
fi

# The window shown anew, moved, takes clicks and keys as the first one did.
# (Where weston reports its frame, the window is not shown anew, and is too
# small for the result field to be seen without scrolling.)
if [[ "$reports_extents" == false ]]; then
    step "A(2, 3) with the mouse and the keyboard"
    boxes() { :; } # read_field looks for error boxes when a copy fails
    select_all_and_type 64 66 2
    xdo key Tab
    xdo type --delay 30 -- 3
    click 72 100
    expect_result() {
        read_field 116 130
        [[ "$text" == 9 ]]
    }
    until_true 10 expect_result || fail "Edit3 shows \"$text\" after A(2, 3), expected 9"
fi

step "the close box"
timeout 10 "$wm_close" "$main" || fail "could not send WM_DELETE_WINDOW to the window"
wait_for_exit 10 "its window was closed"
((app_rc == 0)) || fail "the program ended with $(describe_exit "$app_rc") after its window was closed"
echo "PASS ($((SECONDS - start_time)) s)"
