# SPDX-License-Identifier: MIT
"""The window's frame under weston's X11 window manager: Xwayland's windows
framed by weston, which runs nested in a private Xvfb server. The designed
position runs off weston's output, so the window is moved inside it; its
frame must lie wholly inside too, and the window work as ever. weston 10
(Debian 12) reports no frame extents, so Qt is not told of the frame: the
window keeps its size and is moved no farther than its frame must be. A later
weston reports them: the frame then has the designed outer size.

Usage: frame_e2e.py PROGRAM WM_CLOSE

Every wait polls for its condition and is bounded; the whole run too.
weston, the X servers, the buses and the program are stopped on exit.
"""

import os
import re
import sys
import time

import session
from session import Failure, step, until, xdotool

TOTAL_SECONDS = 80
# weston's output: narrower than the designed window's right edge (771 + 540).
OUTPUT_W, OUTPUT_H = 1200, 850
OUTER_W, OUTER_H = 540, 224
# How long the frame must stay inside once it got there.
STAYS_SECONDS = 1.5


def frame_geometry():
    """The main window (which the program may show anew as another X
    window), the window manager's window that holds it and that one's outer
    rectangle, or None while the window is not framed."""
    main = session.visible_windows_named(session.MAIN_TITLE)
    if len(main) != 1:
        return None
    found = re.search(r"Parent window id: (0x[0-9a-f]+)", session.x_text(["xwininfo", "-id", main[0], "-children"],
                                                                          timeout=5))
    if found is None or "(the root window)" in session.x_text(["xwininfo", "-id", found.group(1)], timeout=5):
        return None
    place = session.geometry(found.group(1))
    return None if place is None else (main[0], place)


def frame_inside():
    found = frame_geometry()
    if found is None:
        return None
    _, (x, y, w, h) = found
    return found if x >= 0 and y >= 0 and x + w <= OUTPUT_W and y + h <= OUTPUT_H else None


def main():
    if len(sys.argv) != 3:
        print("usage: frame_e2e.py PROGRAM WM_CLOSE", file=sys.stderr)
        return 2
    program, wm_close = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    session.begin("frame-e2e", tools=("Xvfb", "Xwayland", "weston", "xdotool", "xclip", "xwininfo", "xprop",
                                      "dbus-daemon"))
    session.start_x_server(1600, 1000)
    session.start_session_bus()
    step("weston with Xwayland")
    session.start_weston("frame", "desktop-shell.so", OUTPUT_W, OUTPUT_H, xwayland=True)
    pyatspi = session.start_accessibility()

    step("starting the program")
    app = session.launch(program)
    app.wait_for_main_window(20)

    supported = session.xprop(None, "_NET_SUPPORTED")
    print(supported.strip())
    if "_NET_WM_STATE" not in supported:
        raise Failure(f"no window manager runs on {os.environ['DISPLAY']}")
    reports_extents = "_NET_FRAME_EXTENTS" in supported

    step("the frame on the screen")
    try:
        until("the frame to lie inside the screen", 20, frame_inside, interval=0.05)
    except Failure:
        raise Failure(f"the frame {frame_geometry()} runs off the {OUTPUT_W}x{OUTPUT_H} screen")
    # It stays there: nothing moves it out again.
    deadline = time.monotonic() + STAYS_SECONDS
    while time.monotonic() < deadline:
        if not frame_inside():
            raise Failure(f"the frame moved off the screen again: {frame_geometry()}")
        time.sleep(0.1)
    app.main, (frame_x, frame_y, frame_w, frame_h) = frame_inside() or frame_geometry()
    _, _, client_w, client_h = session.geometry(app.main)
    print(f"frame {frame_w}x{frame_h} at {frame_x},{frame_y}; window {client_w}x{client_h}; "
          f"frame extents reported: {reports_extents}")
    if reports_extents:
        if (frame_w, frame_h) != (OUTER_W, OUTER_H):
            raise Failure(f"the frame measures {frame_w}x{frame_h}, not the designed outer size {OUTER_W}x{OUTER_H}")
    else:
        if "not found" not in session.xprop(app.main, "_NET_FRAME_EXTENTS"):
            raise Failure("the window has frame extents set")
        # The designed position runs off to the right only: the frame is
        # moved left until it touches the right edge, no farther.
        if frame_x + frame_w != OUTPUT_W:
            raise Failure(f"the frame ends at x {frame_x + frame_w}, not at the screen's edge {OUTPUT_W}")
        if (client_w, client_h) != (OUTER_W, OUTER_H):
            raise Failure(f"the window measures {client_w}x{client_h}, not {OUTER_W}x{OUTER_H} "
                          "as without a known frame")

    # The window shown anew, moved, takes clicks and keys as the first one
    # did. (Where weston reports its frame, the window is not shown anew, and
    # is too small for the result field to be seen without scrolling.) The
    # places are read now that the window stands still.
    if not reports_extents:
        step("A(2, 3) with the mouse and the keyboard")
        places = session.Places(session.Layout(pyatspi, app).offsets(), app.main)
        places.select_all_and_type("n", "2")
        xdotool("key", "Tab")
        xdotool("type", "--delay", "30", "--", "3")
        places.click("Berechnen", session.PANELS[0])
        places.expect("Edit3 after A(2, 3)", "Ergebnis A(n, m)", "9", boxes=lambda: [], seconds=10)

    step("the close box")
    app.close(wm_close)
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
