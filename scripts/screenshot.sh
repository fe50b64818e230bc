#!/usr/bin/env bash
# Takes the README's pictures of the real program on a virtual X server with
# a window manager, so that title bars and captions show: the main window
# after one calculation in each panel, the error box that an entry which is
# not a whole number brings up, and two long calculations while they run.
#
# Usage: scripts/screenshot.sh [PROGRAM]
#   PROGRAM  a built program; without it, the release build of
#            scripts/run.sh is made (BUILD_DIR, default build/release)
#   OUT_DIR  where the pictures go (default: docs)
#   DPI      the screen resolution (default 96)
set -euo pipefail
cd "$(dirname "$0")/.."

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

scratch="$(mktemp -d)"
pids=()
cleanup() {
    local status=$? pid log
    if ((status)); then
        for log in "$scratch"/*.log; do
            [[ -s "$log" ]] && { echo "--- ${log##*/}"; cat "$log"; } >&2
        done
    fi
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Waits up to ten seconds for a command to succeed.
await() {
    local tries=0
    until "$@" >/dev/null 2>&1; do
        ((++tries < 100)) || { echo "gave up waiting for: $*" >&2; return 1; }
        sleep 0.1
    done
}

# -displayfd: the server picks a free display and writes its number once it
# accepts connections. The server dies with this script should it be killed
# before its clean-up can run. The screen leaves room for the window at its
# designed place (771, 290).
: >"$scratch/display"
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1600x900x24 -dpi 96 -nolisten tcp \
    3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
pids+=("$xvfb_pid")
display_ready() {
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb ended" >&2; exit 1; }
    grep -q '^[0-9][0-9]*$' "$scratch/display"
}
await display_ready
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
openbox_pid=$!
pids+=("$openbox_pid")
# Openbox names its process on the root window: proof that this is our
# server and that the window manager is ready.
openbox_ready() { [[ "$(xprop -root _OPENBOX_PID)" == *" = $openbox_pid" ]]; }
await openbox_ready

# DPI: the resolution to announce as Xft.dpi, as desktops do (default 96);
# pictures at another one are named with it, main-window-192dpi.png.
dpi="${DPI:-96}"
suffix=""
if [[ "$dpi" != 96 ]]; then
    suffix="-${dpi}dpi"
    printf 'Xft.dpi: %s\n' "$dpi" | xrdb -nocpp -load -
fi

# The program title, as the program derives it from its file name: the
# error box's caption.
name="$(basename "$program")"
name="${name%%.*}"
rest="${name:1}"
title="${name:0:1}${rest,,}"
# xdotool matches captions as regular expressions.
# shellcheck disable=SC2001  # one substitution for a whole class of characters
pattern="^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$title")\$"

LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb "$program" >"$scratch/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

# Prints the first visible window whose caption matches the pattern, within
# twenty seconds.
find_window() {
    local found
    found="$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1)" || true
    [[ -n "$found" ]] || { echo "no window captioned like $1 appeared" >&2; return 1; }
    echo "$found"
}

window="$(find_window '^Ackermann und Hofstadter$')"
xdotool windowactivate --sync "$window"
settle() { sleep 0.5; }  # lets the program repaint after the last key
settle

# Button1 has the focus at start; a field selects its text when tabbed into,
# so typing replaces it.
xdotool key --delay 60 Tab type --delay 60 2
xdotool key --delay 60 Tab type --delay 60 3
xdotool key --delay 60 shift+Tab shift+Tab space                 # Button1: A(2, 3)
xdotool key --delay 60 Tab Tab Tab Tab Tab type --delay 60 10   # Edit4
xdotool key --delay 60 Tab space                                 # Button3: Q(10)
settle
import -window "$window" -frame -strip "$out/main-window$suffix.png"

# From Button3 back to Edit2, which gets a text that is no whole number.
xdotool key --delay 60 shift+Tab shift+Tab shift+Tab shift+Tab type --delay 60 3a
xdotool key --delay 60 shift+Tab shift+Tab space                 # Button1
box="$(find_window "$pattern")"
settle
import -window "$box" -frame -strip "$out/error-box$suffix.png"

# OK closes the box and gives the focus back to Button1.
xdotool key --delay 60 Return
settle

# Two long calculations while they run, each stopped with Escape once the
# picture is taken: A(4, 1), some 2.9 billion calls, and Q(100), more than
# 10^21.
xdotool key --delay 60 Tab type --delay 60 4
xdotool key --delay 60 Tab type --delay 60 1
xdotool key --delay 60 shift+Tab shift+Tab space                 # Button1: A(4, 1)
sleep 1.5
import -window "$window" -frame -strip "$out/progress-ackermann$suffix.png"
xdotool key Escape
settle
xdotool key --delay 60 Tab Tab Tab Tab Tab type --delay 60 100  # Edit4
xdotool key --delay 60 Tab space                                 # Button3: Q(100)
sleep 1.5
import -window "$window" -frame -strip "$out/progress-hofstadter$suffix.png"
xdotool key Escape
settle

# Alt+F4 closes the window; the program then ends by itself.
xdotool windowactivate --sync "$window" key alt+F4
if ! timeout 10 tail --pid="$program_pid" -f /dev/null; then
    echo "the program did not end after its window was closed" >&2
    exit 1
fi
wait "$program_pid" || { echo "the program ended with exit code $?" >&2; exit 1; }
echo "wrote $out/main-window$suffix.png, $out/error-box$suffix.png and $out/progress-*$suffix.png"
