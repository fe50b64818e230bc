#!/usr/bin/env bash
# The window at the resolutions desktops set: Xft.dpi 96, 120, 144 and 192 on
# the root window's RESOURCE_MANAGER, as a desktop's settings daemon puts it,
# in a private Xvfb server with openbox framing the windows; then
# QT_SCALE_FACTOR=2, which must give what 192 dpi gives. Each time the window
# must start whole: inside the screen, no scroll bar, every control in sight,
# the headings clear of each other and of the fields (dpi_check.py reads a
# screenshot of the client area for those); at 96 dpi at 771, 290 with the
# outer size 540 x 224, elsewhere with the outer size scaled as the controls
# are: both sides by one text-height ratio of n / 13.
#
# Usage: dpi_e2e.sh PROGRAM
# Every wait is bounded; the X server, the window manager and the program are
# stopped on exit.

set -uo pipefail

readonly MAIN_TITLE="Ackermann und Hofstadter"
readonly SCREEN_W=1920 SCREEN_H=1080
here="$(cd "$(dirname "$0")" && pwd)"
program="${1:?usage: dpi_e2e.sh PROGRAM}"

for tool in Xvfb openbox xrdb xprop xwininfo xdotool import python3 setpriv timeout; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is missing; scripts/deps.sh test installs it" >&2
        exit 1
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/dpi-e2e.XXXXXX")" || exit 1
pids=()
app_pid=""
cleanup() {
    local pid
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    [[ -n "$app_pid" ]] && wait "$app_pid" 2>/dev/null
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    [[ -s "$work/app.log" ]] && { echo "--- program output:" >&2; cat "$work/app.log" >&2; }
    exit 1
}

# until_true TRIES COMMAND...: polls COMMAND every 0.05 s.
until_true() {
    local tries="$1"
    shift
    while ((tries-- > 0)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# --- X server and window manager ---------------------------------------------

: >"$work/display"
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -dpi 96 -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
display_ready() { grep -q '^[0-9][0-9]*$' "$work/display"; }
until_true 400 display_ready || fail "Xvfb did not report a display: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

unset WAYLAND_DISPLAY XAUTHORITY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
    QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI QT_STYLE_OVERRIDE
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 HOME="$work" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

setpriv --pdeathsig KILL openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
pids+=("$openbox_pid")
openbox_ready() { [[ "$(timeout 5 xprop -root _OPENBOX_PID 2>/dev/null)" == *" = $openbox_pid" ]]; }
until_true 400 openbox_ready || fail "openbox did not start: $(cat "$work/openbox.log")"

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

    window_shown() {
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start"
        main="$(timeout 5 xdotool search --onlyvisible --name "^$MAIN_TITLE\$" 2>/dev/null | head -n 1)"
        [[ -n "$main" ]]
    }
    until_true 400 window_shown || fail "no window \"$MAIN_TITLE\" appeared ($what)"
    # The window places itself again once openbox has framed it: wait until
    # its frame stays put.
    settled() {
        geometry "$main" || return 1
        local now="$x,$y ${w}x$h"
        if [[ "$now" == "$last" ]]; then ((++same >= 6)); else last="$now" same=0; return 1; fi
    }
    until_true 200 settled || fail "the window did not settle ($what): $last"
    echo "frame $x,$y ${w}x$h, client ${cw}x$ch"
    outer="${w}x$h"

    ((x >= 0 && y >= 0 && x + w <= SCREEN_W && y + h <= SCREEN_H)) ||
        fail "the window at $x,$y ${w}x$h is not inside the ${SCREEN_W}x$SCREEN_H screen ($what)"
    if ((dpi == 96 && $# == 0)); then
        [[ "$x,$y ${w}x$h" == "771,290 540x224" ]] || fail "at 96 dpi the window is at $x,$y ${w}x$h, expected 771,290 540x224"
    else
        # One ratio n / 13 for both sides, as for the controls, and larger
        # than at 96 dpi by about as much as the resolution is.
        python3 - "$w" "$h" "$dpi" "$*" <<'PY' || fail "the outer size ${w}x$h is not 540x224 scaled by one text-height ratio ($what)"
import sys
w, h, dpi, env = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
if "QT_SCALE_FACTOR=2" in env:
    dpi *= 2
def muldiv(a, n, d):
    return int(a * n / d + 0.5)
ok = [n for n in range(13, 80) if muldiv(540, n, 13) == w and muldiv(224, n, 13) == h]
if not ok or not 0.85 < (w / 540) / (dpi / 96) < 1.15:
    sys.exit(1)
print(f"outer size 540x224 x {ok[0]}/13")
PY
    fi
    (( x == 771 || x + w == SCREEN_W )) || fail "the window left its designed x 771 without need: $x ($what)"
    (( y == 290 || y + h == SCREEN_H )) || fail "the window left its designed y 290 without need: $y ($what)"

    sleep 0.3 # the first paint
    timeout 10 import -window "$main" -depth 8 "ppm:$work/shot.ppm" 2>>"$work/app.log" || fail "no screenshot of the window ($what)"
    python3 "$here/dpi_check.py" "$work/shot.ppm" || fail "the window does not show itself whole ($what)"

    kill "$app_pid"
    wait "$app_pid"
    local rc=$?
    app_pid=""
    ((rc == 0)) || fail "the program ended with $rc after SIGTERM ($what)"
}

for dpi in 96 120 144 192; do
    start "$dpi" "Xft.dpi $dpi"
    [[ "$dpi" == 192 ]] && at192="$outer"
done
start 96 "QT_SCALE_FACTOR=2 at Xft.dpi 96" QT_SCALE_FACTOR=2
[[ "$outer" == "$at192" ]] || fail "QT_SCALE_FACTOR=2 gives $outer, Xft.dpi 192 gives $at192"

echo "PASS"
