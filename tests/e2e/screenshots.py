# SPDX-License-Identifier: MIT
"""Takes the README's pictures of the real program on a virtual X server with
a window manager, so that title bars and captions show: the main window after
one calculation in each panel, the error box that an entry which is not a
whole number brings up, and three long calculations while they run. Run by
scripts/screenshot.sh, which builds the program.

Usage: screenshots.py PROGRAM OUT_DIR [--dpi DPI] [--wayland-scale SCALE] [--calls]
  --dpi            the resolution to announce as Xft.dpi, as desktops do
                   (default 96); pictures at another one are named with it,
                   main-window-192dpi.png
  --wayland-scale  instead, the window and its error box as a native Wayland
                   client of weston at that output scale (kiosk shell, which
                   shows the window without a title bar and centres the box):
                   main-window-wayland.png and error-box-wayland.png
  --calls          instead, the window of A(2, 1)'s calls at its 13th step,
                   opened from the result field's context menu by keys:
                   calls-window.png, calls-window-192dpi.png

The keys go to the program as a user's keyboard sends them; each picture is
taken once the program shows what it is for (over the accessibility bus) and
its window has stopped changing.
"""

import argparse
import os
import subprocess
import time

import session
from session import Failure, until, xdotool

TOTAL_SECONDS = 120
# How long a long calculation runs before its picture: its band then shows
# some progress.
RUNNING_SECONDS = 1.5


def keys(*sequence):
    """xdotool's keys and texts in order: "type:TEXT" types TEXT."""
    for item in sequence:
        if item.startswith("type:"):
            xdotool("type", "--delay", "60", item[len("type:"):])
        else:
            xdotool("key", "--delay", "60", item)


def picture(path, grab):
    """Writes what `grab(format)` takes once two grabs in a row agree: the
    program has finished painting."""
    shots = [grab("ppm:-")]

    def settled():
        time.sleep(0.1)
        shots.append(grab("ppm:-"))
        return shots[-1] == shots[-2]

    until(f"the picture for {os.path.basename(path)} to settle", 15, settled)
    grab(path)


def importer(*args):
    def grab(target):
        result = subprocess.run(["import", *args, "-strip", target], capture_output=True, timeout=20)
        if result.returncode != 0:
            raise Failure(f"import could not take a picture: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout
    return grab


def on_wayland(program, out, scale, pyatspi):
    width, height = 540, 224
    _, socket = session.start_weston("screenshot", "kiosk-shell.so", width, height, scale)
    environment = dict(os.environ, LC_ALL="C.UTF-8", WAYLAND_DISPLAY=socket)
    environment.pop("DISPLAY")
    app = session.launch(program, environment=environment, platform="wayland")
    layout = session.Layout(pyatspi, app)
    # The keys go to weston's window, under the pointer, which stays out of
    # the picture in its lower right corner.
    xdotool("mousemove", str(width * scale - 1), str(height * scale - 1))
    output = importer("-window", "root", "-crop", f"{width * scale}x{height * scale}+0+0")
    keys("Tab", "type:2", "Tab", "type:3", "shift+Tab", "shift+Tab", "space")  # Button1: A(2, 3)
    keys("Tab", "Tab", "Tab", "Tab", "Tab", "type:10", "Tab", "space")  # Edit4, Button3: Q(10)
    until("Q(10) = 6", 10, lambda: session.text_of(layout.control("Ergebnis Q(x)")) == "6")
    picture(os.path.join(out, "main-window-wayland.png"), output)
    keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "type:3a", "shift+Tab", "shift+Tab", "space")
    until("the error box", 10, layout.alerts)
    picture(os.path.join(out, "error-box-wayland.png"), output)
    xdotool("key", "Return")
    app.terminate()
    print(f"wrote {out}/main-window-wayland.png and {out}/error-box-wayland.png")


def start_on_x(program, dpi, pyatspi):
    """The program under openbox at `dpi`, its main window active: returns
    the program, its window, its layout and the pictures' name suffix."""
    session.start_openbox()
    suffix = ""
    if dpi != 96:
        suffix = f"-{dpi}dpi"
        session.set_dpi(dpi)
    app = session.launch(program, environment=dict(os.environ, LC_ALL="C.UTF-8"))
    window = app.wait_for_main_window(20)
    layout = session.Layout(pyatspi, app)
    xdotool("windowactivate", "--sync", window)
    return app, window, layout, suffix


def close(app, window):
    """Alt+F4 closes the window; the program then ends by itself."""
    xdotool("windowactivate", "--sync", window, "key", "alt+F4")
    code = app.wait_for_exit(10, "its window was closed")
    if code != 0:
        raise Failure(f"the program ended with {session.describe_exit(code)}")


def on_x(program, out, dpi, pyatspi):
    app, window, layout, suffix = start_on_x(program, dpi, pyatspi)
    main_window = importer("-window", window, "-frame")

    def text(name):
        return session.text_of(layout.control(name))

    # Button1 has the focus at start; a field selects its text when tabbed
    # into, so typing replaces it.
    keys("Tab", "type:2", "Tab", "type:3", "shift+Tab", "shift+Tab", "space")  # Button1: A(2, 3)
    keys("Tab", "Tab", "Tab", "Tab", "Tab", "type:10", "Tab", "space")  # Edit4, Button3: Q(10)
    until("A(2, 3) = 9 and Q(10) = 6", 10, lambda: (text("Ergebnis A(n, m)"), text("Ergebnis Q(x)")) == ("9", "6"))
    picture(os.path.join(out, f"main-window{suffix}.png"), main_window)

    # From Button3 back to Edit2, which gets a text that is no whole number.
    keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "type:3a", "shift+Tab", "shift+Tab", "space")
    until("the error box", 10, layout.alerts)
    box = until("the error box's window", 10,
                lambda: [w for w in session.x_text(["xdotool", "search", "--onlyvisible", "--pid",
                                                    str(app.pid)]).split() if w != window])
    picture(os.path.join(out, f"error-box{suffix}.png"), importer("-window", box[0], "-frame"))

    # OK closes the box and gives the focus back to Button1.
    keys("Return")
    until("the error box to close", 10, lambda: not layout.alerts())

    def running(what, name):
        until(f"{what} to show its progress", 10, layout.progress_bars)
        time.sleep(RUNNING_SECONDS)
        picture(os.path.join(out, f"{name}{suffix}.png"), main_window)
        keys("Escape")
        until(f"{what} to end after Escape", 10, lambda: not layout.progress_bars())

    # Two long calculations while they run, each stopped with Escape once the
    # picture is taken: A(4, 1), some 2.9 billion calls, and Q(100), more
    # than 10^21.
    keys("Tab", "type:4", "Tab", "type:1", "shift+Tab", "shift+Tab", "space")  # Button1: A(4, 1)
    running("A(4, 1)", "progress-ackermann")
    keys("Tab", "Tab", "Tab", "Tab", "Tab", "type:100", "Tab", "space")  # Edit4, Button3: Q(100)
    running("Q(100)", "progress-hofstadter")
    # Q(60), 17 trillion calls, shallow and wide: its depth beside the band.
    keys("shift+Tab", "ctrl+a", "type:60", "Tab", "space")  # Edit4, Button3: Q(60)
    running("Q(60)", "depth-hofstadter")

    close(app, window)
    print(f"wrote {out}/main-window{suffix}.png, {out}/error-box{suffix}.png, {out}/progress-*{suffix}.png "
          f"and {out}/depth-hofstadter{suffix}.png")


def calls_on_x(program, out, dpi, pyatspi):
    app, window, layout, suffix = start_on_x(program, dpi, pyatspi)
    keys("Tab", "type:2", "Tab", "type:1", "shift+Tab", "shift+Tab", "space")  # Button1: A(2, 1)
    until("A(2, 1) = 5", 10, lambda: session.text_of(layout.control("Ergebnis A(n, m)")) == "5")
    # Edit3, its context menu, its last entry "Aufrufe anzeigen …".
    keys("Tab", "Tab", "Tab", "shift+F10")
    time.sleep(0.5)
    keys("Up", "Return")
    calls = until("the window of the calls", 10,
                  lambda: session.x_text(["xdotool", "search", "--onlyvisible", "--name",
                                          "^Aufrufe von A\\(2, 1\\) = 5$"]).split())
    xdotool("windowactivate", "--sync", calls[0])
    # Step 13: A(1, 3) calls A(1, 2); A(2, 0) has returned, two calls wait.
    keys(*["Right"] * 12)
    path = os.path.join(out, f"calls-window{suffix}.png")
    picture(path, importer("-window", calls[0], "-frame"))
    keys("Escape")
    close(app, window)
    print(f"wrote {path}")


def main():
    parser = argparse.ArgumentParser(description="Takes the README's pictures of the program.")
    parser.add_argument("program")
    parser.add_argument("out")
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("--wayland-scale", type=int)
    parser.add_argument("--calls", action="store_true")
    arguments = parser.parse_args()
    program, out = os.path.abspath(arguments.program), os.path.abspath(arguments.out)
    session.begin("screenshot", tools=("Xvfb", "openbox", "xdotool", "xprop", "xrdb", "import", "dbus-daemon"))
    # The screen leaves room for the window at its designed place (771, 290).
    pyatspi = session.start_desktop(1600, 900)
    if arguments.calls:
        calls_on_x(program, out, arguments.dpi, pyatspi)
    elif arguments.wayland_scale:
        on_wayland(program, out, arguments.wayland_scale, pyatspi)
    else:
        on_x(program, out, arguments.dpi, pyatspi)
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
