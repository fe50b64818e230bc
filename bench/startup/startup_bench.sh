#!/usr/bin/env bash
# Start-up of the program against a bare Qt window with the same eleven
# controls built in code (bare_window), both from the same build: the time
# from starting the process to its first mapped window, and the resident
# memory half a second later. They run in turn, RUNS times each, in a private
# Xvfb server without a window manager; the medians and their ratios close the
# output. A benchmark, not a test: the figures depend on the machine.
#
# Usage: bench/startup/startup_bench.sh [BUILD_DIR [RUNS]]   (default build/ci, 15)
#   BUILD_DIR  a build with the benchmarks (the ci preset's; the release
#              preset builds none)
#   CPU  a processor to pin both to (default: none); pin only to an idle one.
set -uo pipefail

root="$(dirname "$0")/../.."
build="${1:-$root/build/ci}"
runs="${2:-15}"
program="$build/app/ackermann-und-hofstadter"
bare="$build/bench/bare_window"
timer="$build/bench/map_timer"
pin=()
[[ -n "${CPU:-}" ]] && pin=(taskset -c "$CPU")
for file in "$program" "$bare" "$timer"; do
    [[ -x "$file" ]] || { echo "missing $file: build $build first" >&2; exit 1; }
done

TOTAL_SECONDS=600
# shellcheck source=../../tests/e2e/harness.sh
source "$root/tests/e2e/harness.sh" startup-bench Xvfb setpriv
start_xvfb 1920 1080 >/dev/null
unset XAUTHORITY
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI QT_STYLE_OVERRIDE
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# One run each first, not counted: it fills the page cache.
measure() { "${pin[@]}" "$timer" 500 "$1" || fail "$timer could not time $1"; }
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
