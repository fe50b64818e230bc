#!/usr/bin/env bash
# The window at the resolutions desktops set: Xft.dpi 96, 120, 144 and 192 on
# the root window's RESOURCE_MANAGER, as a desktop's settings daemon puts it,
# in a private Xvfb server with openbox framing the windows; then
# QT_SCALE_FACTOR=2, which must give what 192 dpi gives. Each time the window
# must start whole: inside the screen, no scroll bar, every control in sight,
# the headings clear of each other and of the fields (dpi_check.py reads a
# screenshot of the client area for those); at 771, 290 with the outer size
# of the table below.
#
# Usage: dpi_e2e.sh PROGRAM
# Every wait is bounded; the X server, the window manager and the program are
# stopped on exit.

set -uo pipefail

readonly TOTAL_SECONDS=100
readonly SCREEN_W=1920 SCREEN_H=1080
here="$(cd "$(dirname "$0")" && pwd)"
program="${1:?usage: dpi_e2e.sh PROGRAM}"

# The outer size at each resolution, worked out from the designed 540 x 224:
# the window font is 11 px x dpi / 96, rounded (14, 17 and 22 px); the text
# height of Liberation Sans (fonts-liberation, metric-compatible with Arial)
# at those sizes is 16, 19 and 25 px against the 13 of the layout; both
# sides are multiplied by that ratio and rounded (540 x 16 / 13 = 664.6 ->
# 665, 224 x 16 / 13 = 275.7 -> 276, and so on).
declare -A OUTER=(
    [96]=540x224
    [120]=665x276
    [144]=789x327
    [192]=1038x431
)

# shellcheck source=harness.sh
source "$here/harness.sh" dpi-e2e Xvfb openbox xrdb xprop xwininfo xdotool import python3 setpriv timeout

# --- X server and window manager ---------------------------------------------

isolated_environment
start_xvfb "$SCREEN_W" "$SCREEN_H"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 HOME="$work"

start_openbox

# --- one start --------------------------------------------------------------------

# geometry WINDOW: sets x y w h (the frame's, from the client's place and the
# frame extents openbox announces) and cw ch (the client's size).
geometry() {
    local info extents
    info="$(timeout 5 xwininfo -id "$1" 2>/dev/null)" || return 1
    extents="$(timeout 5 xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null)" || return 1
    [[ "$extents" == *" = "* ]] || return 1
    read -r fl fr ft fb <<<"$(tr -d ',' <<<"${extents#* = }")"
    local cx cy
    cx="$(awk '/Absolute upper-left X/{print $NF}' <<<"$info")"
    cy="$(awk '/Absolute upper-left Y/{print $NF}' <<<"$info")"
    cw="$(awk '/^ *Width:/{print $NF}' <<<"$info")"
    ch="$(awk '/^ *Height:/{print $NF}' <<<"$info")"
    x=$((cx - fl)) y=$((cy - ft)) w=$((cw + fl + fr)) h=$((ch + ft + fb))
}

# start DPI [ENV...]: starts the program at Xft.dpi DPI, waits for its window
# to settle and checks it; sets outer to the frame's "WxH".
start() {
    local dpi="$1" what="$2" main="" last="" same=0
    shift 2
    printf 'Xft.dpi: %s\n' "$dpi" | timeout 5 xrdb -nocpp -load - || fail "xrdb could not set Xft.dpi"
    echo "--- $what"
    env "$@" setpriv --pdeathsig KILL "$program" >"$work/app.log" 2>&1 &
    app_pid=$!
    app_rc=""
    wait_for_main_window 20
    # The window places itself again once openbox has framed it: wait until
    # its frame stays put.
    settled() {
        geometry "$main" || return 1
        local now="$x,$y ${w}x$h"
        if [[ "$now" == "$last" ]]; then ((++same >= 6)); else last="$now" same=0; return 1; fi
    }
    until_true 10 settled || fail "the window did not settle ($what): $last"
    echo "frame $x,$y ${w}x$h, client ${cw}x$ch"
    outer="${w}x$h"

    ((x >= 0 && y >= 0 && x + w <= SCREEN_W && y + h <= SCREEN_H)) ||
        fail "the window at $x,$y ${w}x$h is not inside the ${SCREEN_W}x$SCREEN_H screen ($what)"
    local expected="${OUTER[$dpi]}"
    [[ "$*" == *QT_SCALE_FACTOR=2* ]] && expected="${OUTER[192]}"
    [[ "${w}x$h" == "$expected" ]] || fail "the outer size is ${w}x$h, expected $expected ($what)"
    (( x == 771 || x + w == SCREEN_W )) || fail "the window left its designed x 771 without need: $x ($what)"
    (( y == 290 || y + h == SCREEN_H )) || fail "the window left its designed y 290 without need: $y ($what)"

    sleep 0.3 # the first paint
    timeout 10 import -window "$main" -depth 8 "ppm:$work/shot.ppm" 2>>"$work/app.log" || fail "no screenshot of the window ($what)"
    python3 "$here/dpi_check.py" "$work/shot.ppm" || fail "the window does not show itself whole ($what)"

    kill "$app_pid"
    wait "$app_pid"
    app_rc=$?
    ((app_rc == 0)) || fail "the program ended with $app_rc after SIGTERM ($what)"
}

for dpi in 96 120 144 192; do
    start "$dpi" "Xft.dpi $dpi"
    [[ "$dpi" == 192 ]] && at192="$outer"
done
start 96 "QT_SCALE_FACTOR=2 at Xft.dpi 96" QT_SCALE_FACTOR=2
[[ "$outer" == "$at192" ]] || fail "QT_SCALE_FACTOR=2 gives $outer, Xft.dpi 192 gives $at192"

echo "PASS"
