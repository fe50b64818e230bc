#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
#   CALLS=1  instead, the window of A(2, 1)'s calls, opened from the result
#            field's context menu: calls-window.png (calls-window-192dpi.png
#            with DPI=192)
#   DESKTOP=kwin or gnome  instead, the window and its error box under KDE's
#            KWin or GNOME's mutter, as a Wayland and as an X11 client, taken
#            by the compositor during the desktop test (KWin's
#            org.kde.KWin.ScreenShot2; a frame of mutter's screen cast over
#            PipeWire): main-window-kwin-wayland.png, error-box-mutter-x11.png
#            and so on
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

if [[ -n "${DESKTOP:-}" ]]; then
    case "$DESKTOP" in
    kwin) compositor=kwin ;;
    gnome) compositor=mutter ;;
    *)
        echo "screenshot.sh: DESKTOP is kwin or gnome, not '$DESKTOP'" >&2
        exit 2
        ;;
    esac
    for case in "$compositor-wayland" "$compositor-x11"; do
        PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/e2e/desktop_e2e.py "$case" "$program" "$out" || exit 1
    done
    exit 0
fi

# The pictures are taken on the end-to-end tests' harness (tests/e2e/session.py),
# whose Python is Debian's own, with pyatspi.
options=(--dpi "${DPI:-96}")
[[ -n "${WAYLAND_SCALE:-}" ]] && options+=(--wayland-scale "$WAYLAND_SCALE")
[[ -n "${CALLS:-}" ]] && options+=(--calls)
PYTHONDONTWRITEBYTECODE=1 exec /usr/bin/python3 tests/e2e/screenshots.py "$program" "$out" "${options[@]}"
