#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The program on the desktops most users run: GNOME's compositor mutter and
KDE's KWin, each headless, each with the program as a native Wayland client
and as an X11 one (mutter's Xwayland; kwin_x11 on Xvfb). The keys come as a
user's keyboard's through the compositor: mutter's remote desktop interface,
KWin's fake input protocol, XTest for kwin_x11. What the program shows is
read over the accessibility bus, what the compositor was told from the
program's Wayland requests (WAYLAND_DEBUG), the X properties, and under KWin
from KWin itself (a script that prints its view of the windows).

In each case the window comes with its caption and application id and the
desktop's decoration (KWin's own title bar, asked for with xdg-decoration; on
GNOME under Wayland the one Qt draws, with the plugin Qt picks), takes the
keyboard focus with Berechnen focused; Enter opens the error box over it
(transient for it, modal, active with OK focused; centred over it where the
desktop places it); Escape closes it and the focus comes back; A(2, 3) = 9 and
Q(10) = 6 by keys alone; A(4, 1) shows its progress band and Escape cancels
it; the compositor's close (Alt+F4 under mutter, KWin's close) ends the
program with exit code 0. Under X11 the window stands at its designed place.

Usage: desktop_e2e.py CASE PROGRAM [SCREENSHOT_FOLDER]
  CASE     mutter-wayland, mutter-x11, kwin-wayland or kwin-x11
  PROGRAM  the built ackermann-und-hofstadter executable
  SCREENSHOT_FOLDER  where pictures of the window and the box go, as the
           compositor takes them: KWin's screenshots, a frame of mutter's
           screen cast (PipeWire)

Every wait is bounded, the whole run too; every process is stopped however
the test ends.
"""

import os
import re
import sys

import session
from session import Failure, step, until

TOTAL_SECONDS = 55
APP_ID = "io.github.ackermannundhofstadter.AckermannUndHofstadter"
# The X11 class that docks match with the desktop entry's StartupWMClass.
WM_CLASS = "ackermann-und-hofstadter"
PROGRAM_NAME = "ackermann-und-hofstadter"
BOX_TITLE = PROGRAM_NAME  # the box's caption is the program's file name
MAIN_TITLE = session.MAIN_TITLE
A, Q = session.PANELS
# The screen leaves room for the window at its designed place.
SCREEN_W, SCREEN_H = 1920, 1080
DESIGNED = (771, 290)

# compositor, platform, the desktop a session of it names
CASES = {
    "mutter-wayland": ("mutter", "wayland", "GNOME"),
    "mutter-x11": ("mutter", "xcb", "GNOME"),
    "kwin-wayland": ("kwin", "wayland", "KDE"),
    "kwin-x11": ("kwin", "xcb", "KDE"),
}


def start_compositor(compositor, platform):
    """The compositor and the keyboard that reaches its windows; returns the
    keyboard and the Wayland socket (None for kwin_x11)."""
    if compositor == "mutter":
        _, socket = session.start_mutter(SCREEN_W, SCREEN_H, xwayland=platform == "xcb")
        return session.MutterKeyboard(), socket
    if platform == "wayland":
        _, socket = session.start_kwin_wayland(SCREEN_W, SCREEN_H)
        return session.FakeInputKeyboard(socket), socket
    session.start_x_server(SCREEN_W, SCREEN_H)
    session.start_session_bus()
    session.start_kwin_x11()
    return session.XTestKeyboard(), None


def decoration_plugins(pid):
    """The Wayland decoration plugins the program has loaded."""
    with open(f"/proc/{pid}/maps") as maps:
        return sorted({os.path.basename(line.split()[-1]) for line in maps if "/wayland-decoration-client/" in line})


def installed_decoration_plugins(pid):
    with open(f"/proc/{pid}/maps") as maps:
        qt_plugins = {os.path.dirname(os.path.dirname(line.split()[-1])) for line in maps
                      if "/platforms/libqwayland" in line}
    found = []
    for folder in qt_plugins:
        decorations = os.path.join(folder, "wayland-decoration-client")
        if os.path.isdir(decorations):
            found += sorted(os.listdir(decorations))
    return found


# How WAYLAND_DEBUG's log names an object: interface@id in libwayland 1.21
# (Debian 12), interface#id in 1.23 (Debian 13, which also puts the event
# queue's name, "{Default Queue}", before each line).
AT = "[@#]"


def toplevel_of(log, title):
    """The xdg_toplevel object the program last captioned `title`."""
    found = re.findall(rf"-> xdg_toplevel{AT}([0-9]+)\.set_title\(\"" + re.escape(title) + r"\"\)", log)
    if not found:
        raise Failure(f"the program gave no window the caption {title!r} (its Wayland requests in app.log)")
    return found[-1]


def surface_of(log, toplevel):
    """The wl_surface whose role is the xdg_toplevel `toplevel`."""
    found = re.findall(rf"-> xdg_surface{AT}([0-9]+)\.get_toplevel\(new id xdg_toplevel{AT}{toplevel}\)", log)
    surface = found and re.findall(rf"get_xdg_surface\(new id xdg_surface{AT}{found[-1]}, wl_surface{AT}([0-9]+)\)",
                                   log)
    if not surface:
        raise Failure(f"no surface of xdg_toplevel@{toplevel} in the program's Wayland requests")
    return surface[-1]


def program_x_windows(title, pid):
    """The program's own visible X windows named `title` (_NET_WM_PID, which
    Qt sets on each): mutter 48 draws its title bars in X windows of a client
    of its own, mutter-x11-frames, that carry the framed window's name too;
    mutter 43 and KWin frame a window in windows of no name."""
    return [w for w in session.visible_windows_named(title)
            if session.xprop(w, "_NET_WM_PID").strip().endswith(f" = {pid}")]


def wait_for_main_x11(app, seconds=10):
    """The program's one X window named MAIN_TITLE, once it shows."""
    def shown():
        if not app.running():
            raise Failure(app.ended_at_start())
        return program_x_windows(MAIN_TITLE, app.pid)

    found = until(f"a window \"{MAIN_TITLE}\" of the program", seconds, shown, interval=0.05)
    if len(found) != 1:
        raise Failure(f"the program has more than one window \"{MAIN_TITLE}\": {found}")
    app.main = found[0]
    return app.main


def x_frame(window):
    """The outer rectangle of an X window as its window manager frames it:
    its client rectangle grown by _NET_FRAME_EXTENTS."""
    client = session.geometry(window)
    extents = session.xprop(window, "_NET_FRAME_EXTENTS")
    if client is None or " = " not in extents:
        return None
    left, right, top, bottom = (int(v) for v in extents.split(" = ", 1)[1].replace(",", " ").split())
    x, y, w, h = client
    return x - left, y - top, w + left + right, h + top + bottom


def mutter_picture(name, background, shots):
    """mutter's monitor once it shows the same in two casts in a row, cut to
    what differs from `background` (the monitor before the program started)
    with a margin of the desktop around it."""
    import subprocess
    casts = []

    def settled():
        casts.append(os.path.join(session.work, f"cast-{len(casts)}.png"))
        session.mutter_screenshot(casts[-1])
        if len(casts) < 2:
            return False
        with open(casts[-1], "rb") as last, open(casts[-2], "rb") as before:
            return last.read() == before.read()

    until(f"mutter's monitor to settle for {name}", 30, settled, interval=0.2)
    # What differs from the desktop alone by more than the casts' noise in
    # its gradient, as a rectangle WxH+X+Y.
    changed = subprocess.run(["convert", background, casts[-1], "-compose", "Difference", "-composite", "-colorspace",
                              "gray", "-threshold", "6%", "-format", "%@", "info:"], capture_output=True, text=True,
                             timeout=30).stdout
    found = re.match(r"([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$", changed.strip())
    if found is None or found.group(1) == "0":
        raise Failure(f"the cast for {name} shows nothing but the desktop: {changed!r}")
    w, h, x, y = (int(v) for v in found.groups())
    margin = 24
    x0, y0 = max(0, x - margin), max(0, y - margin)
    w, h = min(SCREEN_W, x + w + margin) - x0, min(SCREEN_H, y + h + margin) - y0
    subprocess.run(["convert", casts[-1], "-crop", f"{w}x{h}+{x0}+{y0}", "+repage", os.path.join(shots, name)],
                   timeout=30, check=True)
    print(f"{name}: the program's windows at {x},{y} on mutter's monitor", flush=True)


def check_over(box, window, centred):
    """The box (x, y, width, height) lies wholly over the window, and with
    `centred` on its centre; else across its middle. Under X11 the program
    places the box, as Qt centres a dialog over its parent (its top some 40 px
    above the centre: Qt takes off the height of the parent's title bar), and
    both window managers keep that place; KWin places a Wayland dialog itself,
    on the centre of its parent."""
    apart = ((box[0] + box[2] / 2) - (window[0] + window[2] / 2), (box[1] + box[3] / 2) - (window[1] + window[3] / 2))
    print(f"the box {box} over the window {window}: centres {apart} apart", flush=True)
    if not (window[0] <= box[0] and box[0] + box[2] <= window[0] + window[2] and window[1] <= box[1]
            and box[1] + box[3] <= window[1] + window[3]):
        raise Failure(f"the box {box} does not lie over the window {window}")
    if abs(apart[0]) > (2 if centred else 10) or (centred and abs(apart[1]) > 2):
        raise Failure(f"the box {box} is off the {'centre' if centred else 'middle'} of the window {window}")


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in CASES:
        print(f"usage: desktop_e2e.py {{{','.join(CASES)}}} PROGRAM [SCREENSHOT_FOLDER]", file=sys.stderr)
        return 2
    case, program = sys.argv[1], os.path.abspath(sys.argv[2])
    shots = os.path.abspath(sys.argv[3]) if len(sys.argv) == 4 else None
    compositor, platform, desktop = CASES[case]
    if os.path.basename(program) != PROGRAM_NAME:
        raise Failure(f"the program must be a file named {PROGRAM_NAME}, for the error box's caption")
    binary = {"mutter": "mutter", "kwin": "kwin_wayland" if platform == "wayland" else "kwin_x11"}[compositor]
    session.begin(f"desktop-e2e-{case}", tools=(binary, "dbus-daemon", "xprop", "xwininfo", "xdotool"))
    session.private_home()
    if not (compositor == "kwin" and platform == "xcb"):
        session.start_session_bus()
    pictures = shots is not None and compositor == "mutter"
    if pictures:
        session.start_pipewire()
    keyboard, socket = start_compositor(compositor, platform)
    pyatspi = session.start_accessibility()
    kwin = session.KWinScripts() if compositor == "kwin" else None

    if pictures:
        background = os.path.join(session.work, "background.png")
        session.mutter_screenshot(background)

    step(f"starting the program on {platform}")
    environment = dict(os.environ, XDG_CURRENT_DESKTOP=desktop)
    if platform == "wayland":
        environment.update(WAYLAND_DISPLAY=socket, WAYLAND_DEBUG="1", XDG_SESSION_TYPE="wayland")
        environment.pop("DISPLAY", None)  # native Wayland only: no X server to fall back on
    else:
        environment["XDG_SESSION_TYPE"] = "x11"
    app = session.launch(program, environment=environment, platform=platform)
    layout = session.Layout(pyatspi, app)
    frame = layout.frame
    main_x11 = wait_for_main_x11(app) if platform == "xcb" else None

    def focused():
        """The control with the keyboard focus, by (panel, name), or None."""
        for key, accessible in layout.controls.items():
            if accessible.getState().contains(pyatspi.STATE_FOCUSED):
                return key
        return None

    def expect_focus(key, what):
        if not session.within(10, lambda: focused() == key and frame.getState().contains(pyatspi.STATE_ACTIVE)):
            raise Failure(f"{what}: the focus is on {focused()}, the window "
                          f"{'is' if frame.getState().contains(pyatspi.STATE_ACTIVE) else 'is not'} active; "
                          f"expected {key} in the active window")

    def kwin_window(caption):
        found = [w for w in kwin.windows() if w["caption"] == caption]
        if len(found) != 1:
            raise Failure(f"KWin shows {len(found)} windows captioned {caption!r}")
        print(f"KWin's view: {found[0]}", flush=True)
        return found[0]

    # The caption: on X11 the window was found by it; on Wayland the
    # toplevel with it is the one whose id and parent the test reads.
    step("the caption, the application id and the decoration")
    log = app.output()
    if platform == "wayland":
        toplevel = toplevel_of(log, MAIN_TITLE)
        if not re.search(rf'-> xdg_toplevel{AT}{toplevel}\.set_app_id\("{re.escape(APP_ID)}"\)', log):
            raise Failure(f"the window gave the compositor no application id {APP_ID}")
    else:
        wm_class = session.xprop(main_x11, "WM_CLASS")
        print(wm_class.strip(), flush=True)
        if f'"{WM_CLASS}"' not in wm_class.split("=", 1)[-1].split(",")[-1]:
            raise Failure(f"the window's class is not {WM_CLASS!r}, the desktop entry's StartupWMClass: {wm_class}")
    if kwin is not None:
        until("KWin to show the window", 10, lambda: [w for w in kwin.windows() if w["caption"] == MAIN_TITLE])
        main_window = kwin_window(MAIN_TITLE)
        expected_id = APP_ID if platform == "wayland" else None
        if expected_id is not None and main_window["desktopFileName"] != expected_id:
            raise Failure(f"KWin takes the window for {main_window['desktopFileName']!r}, not {expected_id}")
        if main_window["noBorder"]:
            raise Failure("KWin draws no title bar for the window")
    if platform == "wayland":
        loaded = decoration_plugins(app.pid)
        if compositor == "kwin":
            # KWin offers xdg-decoration and answers server-side (mode 2): Qt
            # then draws no title bar of its own.
            if not re.search(rf"zxdg_toplevel_decoration_v1{AT}[0-9]+\.configure\(2\)", log):
                raise Failure("KWin did not give the window server-side decorations over xdg-decoration")
            if loaded:
                raise Failure(f"under KWin's title bar Qt also loaded its own decorations: {loaded}")
        else:
            # mutter offers no xdg-decoration: Qt draws the title bar, with
            # the one plugin it picks of those installed. Qt 6.4 has only its
            # own, bradient, for which the error box's width is measured; Qt
            # 6.8 also has adwaita, which it takes on a desktop named GNOME
            # (XDG_CURRENT_DESKTOP): its caption is centred on the whole
            # title bar, and with no settings portal to name its buttons it
            # draws none.
            if "zxdg_decoration_manager_v1" in log:
                raise Failure("this mutter offers xdg-decoration: the test must learn what it answers")
            installed = installed_decoration_plugins(app.pid)
            print(f"decoration plugins installed: {installed}, loaded: {loaded}", flush=True)
            if len(loaded) != 1 or loaded[0] not in installed:
                raise Failure(f"Qt draws the title bar with {loaded}, expected one of {installed}")
            if "libadwaita.so" in installed and loaded != ["libadwaita.so"]:
                raise Failure(f"on a desktop named {desktop} Qt draws the title bar with {loaded}, not adwaita")
    else:
        extents = session.xprop(main_x11, "_NET_FRAME_EXTENTS")
        print(extents.strip(), flush=True)
        if " = " not in extents or int(extents.split(" = ", 1)[1].split(",")[2]) <= 0:
            raise Failure(f"the window manager gave the window no title bar: {extents.strip()}")

    step("the window has the keyboard focus, on Berechnen")
    expect_focus((A, "Berechnen"), "at start")
    if platform == "xcb" and session.focused_window() != main_x11:
        raise Failure(f"the X focus is on {session.focused_window()}, not on the window {main_x11}")

    step("the window's place")
    if platform == "xcb":
        seen = []

        def settled():
            seen.append(x_frame(main_x11))
            return seen[-1] is not None and len(seen) >= 5 and all(g == seen[-1] for g in seen[-5:])

        until("the window's frame to settle", 10, settled, interval=0.05)
        print(f"the frame stands at {seen[-1]}", flush=True)
        if seen[-1][:2] != DESIGNED:
            raise Failure(f"the frame stands at {seen[-1][:2]}, not at the designed {DESIGNED}")
    if kwin is not None:
        placed = kwin_window(MAIN_TITLE)["frame"]
        if platform == "xcb" and tuple(placed[:2]) != DESIGNED:
            raise Failure(f"KWin placed the window at {placed[:2]}, not at the designed {DESIGNED}")
        if not (0 <= placed[0] and 0 <= placed[1] and placed[0] + placed[2] <= SCREEN_W
                and placed[1] + placed[3] <= SCREEN_H):
            raise Failure(f"KWin placed the window at {placed}, not wholly on the {SCREEN_W}x{SCREEN_H} screen")
    if shots is not None and compositor == "kwin":
        until("the window to be drawn", 10, lambda: frame.getState().contains(pyatspi.STATE_SHOWING))
        session.kwin_screenshot(os.path.join(shots, f"main-window-{case}.png"))
    if pictures:
        mutter_picture(f"main-window-{case}.png", background, shots)

    step("Enter on Berechnen: the error box over the window")
    keyboard.key("Return")
    box = until("the error box", 10, layout.alerts)
    if len(box) != 1:
        raise Failure(f"{len(box)} error boxes are open")
    box = box[0]

    def box_focused():
        buttons = [a for a in session.descendants(box) if session.role(a) == "ROLE_PUSH_BUTTON"]
        return (box.getState().contains(pyatspi.STATE_ACTIVE) and len(buttons) == 1
                and buttons[0].getState().contains(pyatspi.STATE_FOCUSED))

    if not session.within(10, box_focused):
        raise Failure("the error box is not active with its OK button focused")
    if frame.getState().contains(pyatspi.STATE_ACTIVE):
        raise Failure("the main window is still active while the box is open")
    if platform == "wayland":
        log = app.output()
        box_toplevel = toplevel_of(log, BOX_TITLE)
        parent = re.findall(rf"-> xdg_toplevel{AT}{box_toplevel}\.set_parent\(xdg_toplevel{AT}([0-9]+)\)", log)
        if parent[-1:] != [toplevel_of(log, MAIN_TITLE)]:
            raise Failure(f"the box is not transient for the main window: its parents {parent}")
    else:
        boxes = until("the box as an X window", 10, lambda: program_x_windows(BOX_TITLE, app.pid))
        box_x11 = boxes[0]
        transient = session.xprop(box_x11, "WM_TRANSIENT_FOR")
        if not transient.strip().endswith(hex(int(main_x11))):
            raise Failure(f"the box is not transient for the main window {hex(int(main_x11))}: {transient.strip()}")
        state = session.xprop(box_x11, "_NET_WM_STATE")
        if "_NET_WM_STATE_MODAL" not in state:
            raise Failure(f"the box's X window is not modal: {state.strip()}")
        if not session.within(5, lambda: session.focused_window() == box_x11):
            raise Failure(f"the X focus is on {session.focused_window()}, not on the box {box_x11}")
        outer, inner = until("the box's frame", 5, lambda: x_frame(box_x11)), x_frame(main_x11)
        check_over(outer, inner, centred=False)
    if kwin is not None:
        placed = kwin_window(BOX_TITLE)
        if placed["transientFor"] != MAIN_TITLE or not placed["active"]:
            raise Failure(f"KWin does not take the box for the main window's active dialog: {placed}")
        if platform == "xcb" and not placed["modal"]:
            raise Failure(f"KWin does not take the box for a modal dialog: {placed}")
        if platform == "wayland":
            check_over(placed["frame"], kwin_window(MAIN_TITLE)["frame"], centred=True)
        if shots is not None:
            session.kwin_screenshot(os.path.join(shots, f"error-box-{case}.png"))

    if kwin is not None and platform == "wayland":
        def activate(caption):
            kwin.run(f"for (const w of windows()) if (w.caption === {caption!r}) workspace.activeWindow"
                     " !== undefined ? (workspace.activeWindow = w) : (workspace.activeClient = w);")

        read = len(app.output())
        activate(MAIN_TITLE)
        if placed["modal"]:
            # Told that the box is modal (xdg-dialog, in later Qt and KWin),
            # KWin itself keeps the window behind it from being activated.
            if kwin_window(MAIN_TITLE)["active"] or not kwin_window(BOX_TITLE)["active"]:
                raise Failure("KWin activated the window behind its modal box")
        else:
            # Qt 6.4 tells no Wayland compositor that the box is modal (KWin
            # 5.27 knows no protocol for it): the program itself keeps the
            # window from taking keys. Activated by KWin, the window gets
            # Return: were it not blocked, Berechnen would open a second box.
            until("KWin to activate the window", 10, lambda: kwin_window(MAIN_TITLE)["active"])
            keyboard.key("Return")
            surface = surface_of(app.output(), toplevel_of(app.output(), MAIN_TITLE))
            until("Return to reach the window behind the box", 10, lambda: re.search(
                rf"wl_keyboard{AT}[0-9]+\.enter\([0-9]+, wl_surface{AT}{surface},.*"
                rf"wl_keyboard{AT}[0-9]+\.key\([0-9]+, [0-9]+, 28, 1\)", app.output()[read:], re.S))
            if session.within(2, lambda: len(layout.alerts()) > 1):
                raise Failure("Return in the window behind the box opened a second box: the box is not modal")
            activate(BOX_TITLE)
        until("the box to be active again", 10, box_focused)

    if pictures:
        mutter_picture(f"error-box-{case}.png", background, shots)

    step("Escape closes the box; the focus comes back to Berechnen")
    keyboard.key("Escape")
    until("the box to close", 10, lambda: not layout.alerts())
    expect_focus((A, "Berechnen"), "after the box")

    def field(name):
        return session.text_of(layout.control(name))

    step("A(2, 3) = 9 by keys")
    keyboard.key("Tab")
    expect_focus((A, "n"), "Tab from Berechnen")
    keyboard.type("2")  # Tab selected the whole field: typing replaces it
    keyboard.key("Tab")
    expect_focus((A, "m"), "Tab from n")
    keyboard.type("3")
    keyboard.key("shift+Tab", "shift+Tab")
    expect_focus((A, "Berechnen"), "Shift+Tab twice from m")
    keyboard.key("Return")
    until("A(2, 3) = 9 in the result field", 10, lambda: field("Ergebnis A(n, m)") == "9")

    step("Q(10) = 6 by keys")
    keyboard.key(*["Tab"] * 5)
    expect_focus((Q, "x"), "Tab five times from Berechnen")
    keyboard.type("10")
    keyboard.key("Tab")
    expect_focus((Q, "Berechnen"), "Tab from x")
    keyboard.key("Return")
    until("Q(10) = 6 in the result field", 10, lambda: field("Ergebnis Q(x)") == "6")
    if layout.alerts():
        raise Failure("an error box is open after A(2, 3) and Q(10)")

    step("A(4, 1): its progress band, and Escape cancels it")
    keyboard.key(*["shift+Tab"] * 5)
    expect_focus((A, "n"), "Shift+Tab five times from Berechnen of Q")
    keyboard.type("4")
    keyboard.key("Tab")
    keyboard.type("1")
    keyboard.key("shift+Tab", "shift+Tab")
    expect_focus((A, "Berechnen"), "Shift+Tab twice from m")
    keyboard.key("Return")
    until("A(4, 1) to run with its progress band", 15,
          lambda: app.calculation_running() and layout.progress_bars())
    keyboard.key("Escape")
    until("A(4, 1) to end after Escape", 10, lambda: not app.calculation_running() and not layout.progress_bars())
    if layout.alerts() or field("Ergebnis A(n, m)") != "9":
        raise Failure(f"after Escape: {len(layout.alerts())} boxes, the result field shows "
                      f"{field('Ergebnis A(n, m)')!r}, expected the 9 it had")
    expect_focus((A, "Berechnen"), "after the cancelled calculation")

    step("the compositor closes the window: the program ends with 0")
    if kwin is not None:
        kwin.close(MAIN_TITLE)
        what = "KWin closed its window"
    else:
        keyboard.key("alt+F4")
        what = "Alt+F4 (mutter's close)"
    code = app.wait_for_exit(10, what)
    if code != 0:
        raise Failure(f"the program ended with {session.describe_exit(code)} after {what}")
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
