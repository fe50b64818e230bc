#!/usr/bin/env bash
# Start-up of the program against a bare Qt window with the same eleven
# controls built in code (bare_window), both from the same build: the time
# from starting the process to its first mapped window, and the resident
# memory half a second later. They run in turn, RUNS times each, in a private
# Xvfb server without a window manager; the medians and their ratios close the
# output. A benchmark, not a test: the figures depend on the machine.
#
# Usage: bench/startup/startup_bench.sh [BUILD_DIR [RUNS]]   (default build/release, 15)
#   CPU  a processor to pin both to (default: none); pin only to an idle one.
set -euo pipefail

build="${1:-build/release}"
runs="${2:-15}"
program="$build/app/ackermann-und-hofstadter"
bare="$build/bench/bare_window"
timer="$build/bench/map_timer"
pin=()
[[ -n "${CPU:-}" ]] && pin=(taskset -c "$CPU")
for file in "$program" "$bare" "$timer"; do
    [[ -x "$file" ]] || { echo "missing $file: build $build first" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
    rm -rf "$work"
}
trap cleanup EXIT

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
    grep -q '^[0-9][0-9]*$' "$work/display" && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
unset XAUTHORITY
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_STYLE_OVERRIDE
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# One run each first, not counted: it fills the page cache.
measure() { "${pin[@]}" "$timer" 500 "$1"; }
measure "$program" >/dev/null
measure "$bare" >/dev/null

for ((i = 0; i < runs; i++)); do
    measure "$program" >>"$work/program"
    measure "$bare" >>"$work/bare"
done

# Medians, and the minimum time: on a busy machine the fastest run is the
# one least disturbed by others.
median() {  # median COLUMN FILE
    sort -n -k "$1,$1" "$2" | awk -v c="$1" '{v[NR] = $c} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
fastest() { sort -n -k 1,1 "$1" | head -n 1 | cut -d ' ' -f 1; }
awk -v pm="$(median 1 "$work/program")" -v bm="$(median 1 "$work/bare")" \
    -v pf="$(fastest "$work/program")" -v bf="$(fastest "$work/bare")" \
    -v pr="$(median 2 "$work/program")" -v br="$(median 2 "$work/bare")" -v n="$runs" 'BEGIN {
    printf "%-14s %18s %18s %18s\n", n " runs each", "to map, median ms", "to map, fastest ms", "resident, median MiB"
    printf "%-14s %18.1f %18.1f %18.1f\n", "program", pm, pf, pr / 1024
    printf "%-14s %18.1f %18.1f %18.1f\n", "bare window", bm, bf, br / 1024
    printf "%-14s %18.2f %18.2f %18.2f\n", "ratio", pm / bm, pf / bf, pr / br
}'
