#!/usr/bin/env bash
# Takes the README's pictures of the real program on a virtual X server with
# a window manager, so that title bars and captions show: the main window
# after one calculation in each panel, the error box that an entry which is
# not a whole number brings up, and three long calculations while they run.
#
# Usage: scripts/screenshot.sh [PROGRAM]
#   PROGRAM  a built program; without it, the release build of
#            scripts/run.sh is made (BUILD_DIR, default build/release)
#   OUT_DIR  where the pictures go (default: docs)
#   DPI      the screen resolution (default 96)
#   WAYLAND_SCALE  instead, the window and its error box as a native Wayland
#            client of weston at that output scale (kiosk shell, which
#            shows the window without a title bar and centres the box):
#            main-window-wayland.png and error-box-wayland.png
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

scripts/deps.sh screenshot
if (($# == 0)); then
    build="${BUILD_DIR:-build/release}"
    scripts/build.sh release "$build"
    program="$build/app/ackermann-und-hofstadter"
else
    program="$1"
fi
out="${OUT_DIR:-docs}"

if [[ ! -x "$program" ]]; then
    echo "No program at $program" >&2
    exit 1
fi
mkdir -p "$out"

# The end-to-end tests' harness: a scratch folder ($work), clean-up of what
# is started, and its Xvfb start. The screen leaves room for the window at
# its designed place (771, 290).
TOTAL_SECONDS=120
# shellcheck source=../tests/e2e/harness.sh
source tests/e2e/harness.sh screenshot Xvfb setpriv openbox xdotool xprop xrdb import
start_xvfb 1600 900 >/dev/null

# --- on Wayland: weston's output, the window's size, is the picture -----------
if [[ -n "${WAYLAND_SCALE:-}" ]]; then
    scale="$WAYLAND_SCALE"
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    # No animations: a picture taken during weston's fade-in at start would be dim.
    printf '[core]\nidle-time=0\n[shell]\npanel-position=none\nanimation=none\nclose-animation=none\nstartup-animation=none\nfocus-animation=none\n[input-method]\npath=\n' >"$work/weston.ini"
    width=540 height=224
    setpriv --pdeathsig KILL weston --backend=x11-backend.so --shell=kiosk-shell.so --scale="$scale" \
        --width=$width --height=$height --socket=screenshot-$$ --config="$work/weston.ini" >"$work/weston.log" 2>&1 &
    weston_pid=$!
    cleanup_own() { kill "$weston_pid" 2>/dev/null; wait "$weston_pid" 2>/dev/null; }
    fail_logs+=(weston)
    socket_ready() { [[ -S "$XDG_RUNTIME_DIR/screenshot-$$" ]]; }
    until_true 20 socket_ready || fail "weston did not start"
    (unset DISPLAY; exec env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="screenshot-$$" "$program") \
        >"$work/app.log" 2>&1 &
    app_pid=$!
    sleep 2
    # The keys go to weston's window, under the pointer, which stays out of
    # the picture in its lower right corner.
    xdo mousemove $((width * scale - 1)) $((height * scale - 1))
    output() { import -window root -crop "$((width * scale))x$((height * scale))+0+0" -strip "$1" || fail "import could not take a picture"; }
    xdo key --delay 60 Tab type --delay 60 2
    xdo key --delay 60 Tab type --delay 60 3
    xdo key --delay 60 shift+Tab shift+Tab space                 # Button1: A(2, 3)
    xdo key --delay 60 Tab Tab Tab Tab Tab type --delay 60 10   # Edit4
    xdo key --delay 60 Tab space                                 # Button3: Q(10)
    sleep 0.5
    output "$out/main-window-wayland.png"
    xdo key --delay 60 shift+Tab shift+Tab shift+Tab shift+Tab type --delay 60 3a
    xdo key --delay 60 shift+Tab shift+Tab space                 # Button1
    sleep 1
    output "$out/error-box-wayland.png"
    xdo key Return
    kill "$app_pid"
    wait "$app_pid"
    app_rc=$?
    ((app_rc == 0)) || fail "the program ended with exit code $app_rc"
    echo "wrote $out/main-window-wayland.png and $out/error-box-wayland.png"
    exit 0
fi

start_openbox

# DPI: the resolution to announce as Xft.dpi, as desktops do (default 96);
# pictures at another one are named with it, main-window-192dpi.png.
dpi="${DPI:-96}"
suffix=""
if [[ "$dpi" != 96 ]]; then
    suffix="-${dpi}dpi"
    printf 'Xft.dpi: %s\n' "$dpi" | xrdb -nocpp -load - || fail "xrdb could not set Xft.dpi"
fi

LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
app_pid=$!

# Prints the first visible window of the program that is not the main
# window (the error box), or the main window, within twenty seconds.
find_window() { # main | box
    local found="" id
    deadline 20
    while ((SECONDS <= end)) && [[ -z "$found" ]]; do
        for id in $(timeout 5 xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
            if [[ "$(timeout 5 xdotool getwindowname "$id" 2>/dev/null)" == "Ackermann und Hofstadter" ]]; then
                [[ "$1" == main ]] && found="$id"
            else
                [[ "$1" == box ]] && found="$id"
            fi
        done
        [[ -n "$found" ]] || sleep 0.1
    done
    [[ -n "$found" ]] || fail "no $1 window of the program appeared"
    echo "$found"
}

window="$(find_window main)" || exit 1
xdo windowactivate --sync "$window"
settle() { sleep 0.5; }  # lets the program repaint after the last key
settle

# Button1 has the focus at start; a field selects its text when tabbed into,
# so typing replaces it.
xdo key --delay 60 Tab type --delay 60 2
xdo key --delay 60 Tab type --delay 60 3
xdo key --delay 60 shift+Tab shift+Tab space                 # Button1: A(2, 3)
xdo key --delay 60 Tab Tab Tab Tab Tab type --delay 60 10   # Edit4
xdo key --delay 60 Tab space                                 # Button3: Q(10)
settle
import -window "$window" -frame -strip "$out/main-window$suffix.png" || fail "import could not take a picture"

# From Button3 back to Edit2, which gets a text that is no whole number.
xdo key --delay 60 shift+Tab shift+Tab shift+Tab shift+Tab type --delay 60 3a
xdo key --delay 60 shift+Tab shift+Tab space                 # Button1
box="$(find_window box)" || exit 1
settle
import -window "$box" -frame -strip "$out/error-box$suffix.png" || fail "import could not take a picture"

# OK closes the box and gives the focus back to Button1.
xdo key --delay 60 Return
settle

# Two long calculations while they run, each stopped with Escape once the
# picture is taken: A(4, 1), some 2.9 billion calls, and Q(100), more than
# 10^21.
xdo key --delay 60 Tab type --delay 60 4
xdo key --delay 60 Tab type --delay 60 1
xdo key --delay 60 shift+Tab shift+Tab space                 # Button1: A(4, 1)
sleep 1.5
import -window "$window" -frame -strip "$out/progress-ackermann$suffix.png" || fail "import could not take a picture"
xdo key Escape
settle
xdo key --delay 60 Tab Tab Tab Tab Tab type --delay 60 100  # Edit4
xdo key --delay 60 Tab space                                 # Button3: Q(100)
sleep 1.5
import -window "$window" -frame -strip "$out/progress-hofstadter$suffix.png" || fail "import could not take a picture"
xdo key Escape
settle
# Q(60), 17 trillion calls, shallow and wide: its depth beside the band.
xdo key --delay 60 shift+Tab ctrl+a type --delay 60 60       # Edit4
xdo key --delay 60 Tab space                                 # Button3: Q(60)
sleep 2
import -window "$window" -frame -strip "$out/depth-hofstadter$suffix.png" || fail "import could not take a picture"
xdo key Escape
settle

# Alt+F4 closes the window; the program then ends by itself.
xdo windowactivate --sync "$window" key alt+F4
until_true 10 program_ended || fail "the program did not end after its window was closed"
wait "$app_pid"
app_rc=$?
((app_rc == 0)) || fail "the program ended with exit code $app_rc"
echo "wrote $out/main-window$suffix.png, $out/error-box$suffix.png, $out/progress-*$suffix.png and $out/depth-hofstadter$suffix.png"
