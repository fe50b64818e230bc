# SPDX-License-Identifier: MIT
"""The harness of every end-to-end test: the processes a test starts, each
stopped at the end however the test ends (those a D-Bus session starts on
demand too, adopted through a child subreaper), bounded waits, one scrubbed
environment, and one way each to start what a desktop session is made of:
Xvfb, openbox, weston, a D-Bus session, the accessibility bus, speech-
dispatcher and Orca. The program is started with `launch` and watched through
/proc; its controls are found by their accessible names over AT-SPI
(`Layout`), and clicks land where AT-SPI says a control is.

    import session
    from session import Failure, step, until

    def main():
        session.begin("my-e2e", tools=("Xvfb", "xdotool"))
        session.start_x_server(1920, 1080)
        ...
        return 0

    session.run(main, total_seconds=60)
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1

MAIN_TITLE = "Ackermann und Hofstadter"
PANELS = ("Ackermann-Funktion", "Hofstadter-Folge")
# The accessible names of the controls, panel by panel, as ui/Unit1.ui gives
# them; the two panels' buttons share their names.
CONTROL_NAMES = {
    "Ackermann-Funktion": ("n", "m", "Berechnen", "Neu", "Ergebnis A(n, m)"),
    "Hofstadter-Folge": ("x", "Berechnen", "Neu", "Ergebnis Q(x)"),
}
PROGRESS_NAME = "Fortschritt der Berechnung"

started = []  # every process the test started, newest last
work = None  # the scratch folder, removed at the end
start_time = time.monotonic()
total_seconds = 60  # the bound of the whole run
failure_logs = []  # logs in `work` a failure shows the end of (names without ".log")


class Failure(Exception):
    pass


# What the session that runs a test may have set and the program is not to
# see: another display, another bus, a scaling, a style, accessibility
# switched off, another speech server, other places for settings and data.
# The one list for every test; a test sets what it gives the program itself.
SESSION_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "AT_SPI_BUS_ADDRESS",
                     "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "QT_SCALE_FACTOR",
                     "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
                     "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                     "NO_AT_BRIDGE", "SPEECHD_ADDRESS", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS")


def step(text):
    print(f"--- {text}", flush=True)


def log_path(name):
    return os.path.join(work, f"{name}.log")


def read_log(name):
    try:
        with open(log_path(name), errors="replace") as log:
            return log.read()
    except OSError:
        return ""


# --- processes ----------------------------------------------------------------

def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def start(args, log=None, **kwargs):
    """Starts a process that dies with the test; `log` names the file in
    `work` that takes its output."""
    if log is not None:
        kwargs.setdefault("stdout", open(log_path(log), "wb"))
        kwargs.setdefault("stderr", subprocess.STDOUT)
    process = subprocess.Popen(args, preexec_fn=die_with_parent, **kwargs)
    started.append(process)
    return process


def children():
    """The ids of the test's living child processes, adopted ones too."""
    me = str(os.getpid())
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            # Bytes: a process's name need not be text.
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].decode().split()
        except OSError:
            continue
        if fields[1] == me and fields[0] != "Z":
            found.append(int(entry))
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def stop(process):
    """Ends one process the test started: SIGTERM, then SIGKILL after a second."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


def cleanup():
    for process in reversed(started):
        if process.poll() is None:
            process.terminate()
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        reap()
        if not children():
            break
        time.sleep(0.05)
    for pid in children():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for process in started:
        try:
            process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            pass
    reap()
    if work is not None:
        shutil.rmtree(work, ignore_errors=True)


def adopt_orphans():
    """Processes that the test's children leave behind come to the test, so
    that they can be stopped with the rest."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)


# --- waits ---------------------------------------------------------------------

def remaining():
    left = start_time + total_seconds - time.monotonic()
    if left <= 0:
        raise Failure(f"the run took longer than {total_seconds} s")
    return left


def until(what, seconds, condition, interval=0.02):
    """Polls condition (pumping the accessibility events) until it returns
    something true, and returns that."""
    deadline = time.monotonic() + min(seconds, remaining())
    while True:
        pump()
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {seconds} s waiting for {what}")
        time.sleep(interval)


def within(seconds, condition, interval=0.02):
    """Whether condition holds within `seconds`: `until` for a wait whose end
    is an answer, not a failure."""
    deadline = time.monotonic() + min(seconds, remaining())
    while True:
        pump()
        if condition():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(interval)


def pump():
    pass  # start_accessibility puts the accessibility events' pump here


# --- the test's own session ------------------------------------------------------

def begin(name, tools=()):
    """The start of every test: the tools it needs are there, a scratch
    folder with a private runtime folder (mode 0700), the environment
    scrubbed of SESSION_VARIABLES, and processes left behind adopted."""
    global work
    for tool in tools:
        if shutil.which(tool) is None:
            raise Failure(f"{tool} is missing; scripts/deps.sh test installs it")
    adopt_orphans()
    work = tempfile.mkdtemp(prefix=f"{name}.", dir=os.environ.get("TMPDIR", "/tmp"))
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    for variable in SESSION_VARIABLES:
        os.environ.pop(variable, None)
    os.environ["XDG_RUNTIME_DIR"] = runtime
    return work


def start_x_server(width=1920, height=1080, dpi=96):
    """A private X server as $DISPLAY. -displayfd: the server picks a free
    display and writes its number once it accepts connections."""
    step(f"starting Xvfb {width}x{height}")
    read_end, write_end = os.pipe()
    start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-dpi", str(dpi),
                  "-nolisten", "tcp", "-noreset"], log="xvfb", pass_fds=(write_end,))
    os.close(write_end)
    failure_logs.append("xvfb")
    number = b""
    deadline = time.monotonic() + min(20, remaining())
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(read_end, 64) if ready else b""
        if not chunk:
            os.close(read_end)
            raise Failure(f"Xvfb reported no display: {read_log('xvfb').strip()}")
        number += chunk
    os.close(read_end)
    os.environ["DISPLAY"] = f":{number.decode().strip()}"
    print(f"display {os.environ['DISPLAY']}", flush=True)
    return os.environ["DISPLAY"]


def start_openbox():
    """openbox as the window manager of $DISPLAY, ready once it names its
    process on the root window (proof that this is our server)."""
    openbox = start(["openbox", "--sm-disable"], log="openbox")
    failure_logs.append("openbox")
    until("openbox to manage the screen", 20,
          lambda: x_text(["xprop", "-root", "_OPENBOX_PID"]).strip().endswith(f" = {openbox.pid}")
          or openbox.poll() is not None)
    if openbox.poll() is not None:
        raise Failure(f"openbox ended at start with code {openbox.returncode}")
    return openbox


WESTON_INI = ("[core]\nidle-time=0\n"
              # No panel, no on-screen keyboard and no animations: the desktop
              # shell's fade-in at start, stalled on a busy machine, stands
              # still long enough to pass for the settled output.
              "[shell]\npanel-position=none\nanimation=none\nclose-animation=none\n"
              "startup-animation=none\nfocus-animation=none\n"
              "[input-method]\npath=\n")


def start_weston(name, shell="desktop-shell.so", width=1200, height=850, scale=1, xwayland=False):
    """weston as a window of the test's X server (its X11 backend, which
    passes xdotool's input on), with `shell`. Returns the process and the
    name of its Wayland socket once clients can connect; with `xwayland`,
    also the X display of its Xwayland, which becomes $DISPLAY."""
    ini = os.path.join(work, f"weston-{name}.ini")
    with open(ini, "w") as config:
        config.write(WESTON_INI)
    socket = f"ah-{name}-{os.getpid()}"
    args = ["weston", "--backend=x11-backend.so", f"--shell={shell}", f"--width={width}", f"--height={height}",
            f"--scale={scale}", f"--socket={socket}", f"--config={ini}"]
    if xwayland:
        args.append("--xwayland")
    weston = start(args, log=f"weston-{name}")
    failure_logs.append(f"weston-{name}")
    path = os.path.join(os.environ["XDG_RUNTIME_DIR"], socket)
    x_display = None

    def ready():
        nonlocal x_display
        if weston.poll() is not None:
            raise Failure(f"weston ended at start with code {weston.returncode}")
        if xwayland:
            found = re.search(r"listening on display (:[0-9]+)", read_log(f"weston-{name}"))
            if found is None:
                return False
            x_display = found.group(1)
        # Its output is a window of the X server, mapped once it runs; what
        # it first shows differs between releases (weston 14's kiosk shell
        # leaves it black until a client comes).
        return os.path.exists(path) and bool(
            x_text(["xdotool", "search", "--onlyvisible", "--class", "^Weston Compositor$"]).split())

    until(f"weston ({shell}) to show its output", 20, ready)
    if xwayland:
        os.environ["DISPLAY"] = x_display
        print(f"Xwayland on {x_display}", flush=True)
    return weston, socket


def start_session_bus():
    """A private D-Bus session as $DBUS_SESSION_BUS_ADDRESS."""
    step("starting a private D-Bus session")
    bus = start(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog", "--print-address=1"],
                stdout=subprocess.PIPE, stderr=open(log_path("bus"), "wb"))
    failure_logs.append("bus")
    ready, _, _ = select.select([bus.stdout], [], [], min(10, remaining()))
    address = bus.stdout.readline().decode().strip() if ready else ""
    if not address:
        raise Failure(f"dbus-daemon reported no address: {read_log('bus').strip()}")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    print(f"bus {address}", flush=True)
    return bus


def name_has_owner(name):
    reply = x_text(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                    "org.freedesktop.DBus.NameHasOwner", f"string:{name}"])
    return "boolean true" in reply


def start_accessibility():
    """The accessibility bus on the session bus, started by its launcher
    (which starts the registry on demand), and the library that reads it;
    returns the pyatspi module."""
    step("starting the accessibility bus")
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.access(launcher, os.X_OK):
        raise Failure(f"{launcher} is missing; scripts/deps.sh test installs at-spi2-core")
    start([launcher, "--launch-immediately"], log="at-spi")
    failure_logs.append("at-spi")
    until("the accessibility bus on the session bus", 15, lambda: name_has_owner("org.a11y.Bus"))
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import GLib
        import pyatspi
    except (ImportError, ValueError) as error:
        raise Failure(f"pyatspi is missing ({error}); scripts/deps.sh test installs python3-pyatspi")
    context = GLib.MainContext.default()

    def pump_events():
        while context.iteration(False):
            pass

    global pump
    pump = pump_events
    return pyatspi


def start_desktop(width=1920, height=1080, window_manager=False, accessibility=True):
    """The usual session of a test: Xvfb, openbox if asked for, a private
    D-Bus session and, if asked for, the accessibility bus; returns pyatspi
    or None."""
    start_x_server(width, height)
    if window_manager:
        start_openbox()
    start_session_bus()
    return start_accessibility() if accessibility else None


# --- speech ----------------------------------------------------------------------

# Between two utterances in the speech file; it never occurs in a text.
SPEECH_SEPARATOR = "\x1e"

ORCA_SETTINGS = {
    "enableSpeech": True,
    "enableKeyEcho": True,
    "enableBraille": False,
    "enableSound": False,
    "enableTutorialMessages": False,
    "verbalizePunctuationStyle": 3,  # none
    "speakNumbersAsDigits": False,
}

# Orca's entry point without the launcher's search for other Orcas: the
# launcher refuses to start while another Orca of the same user runs and ends
# every other one when asked to replace it.
ORCA_MAIN = """
import json, sys
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[2], "w")
from orca import orca
from orca import settings_manager
# Orca 43 (Debian 12) names them in camel case, Orca 48 (Debian 13) in snake case.
if hasattr(settings_manager, "get_manager"):
    manager = settings_manager.get_manager()
    prefs_dir = manager.get_prefs_dir
else:
    manager = settings_manager.getManager()
    prefs_dir = manager.getPrefsDir
manager.activate(sys.argv[1], json.loads(sys.argv[3]))
sys.path.insert(0, prefs_dir())
sys.exit(orca.main())
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write(text)


def private_home():
    """A home of the test's own, with its settings, data and cache in it."""
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                      XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                      XDG_CACHE_HOME=os.path.join(home, ".cache"), GSETTINGS_BACKEND="memory",
                      LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return home


def start_speech(spoken):
    """speech-dispatcher with one output module, which appends every text it
    is given to `spoken`, in the test's home. The module loads only with a
    sound device, so the home has a silent one."""
    home = os.environ["HOME"]
    config = os.path.join(home, "speechd")
    write(os.path.join(home, ".asoundrc"), "pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
    # $DATA comes quoted for the shell's single quotes. The delimiter is a
    # character no text holds: the module would otherwise speak (and write)
    # each sentence on its own.
    write(os.path.join(config, "modules", "file.conf"),
          f"GenericExecuteSynth \"printf '%s{SPEECH_SEPARATOR}' '$DATA' >> {spoken}\"\n"
          "GenericDelimiters \"\x7f\"\n"
          "GenericMaxChunkLength 100000\n"
          "GenericStripPunctChars \"\"\n"
          "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
          "GenericLanguage \"de\" \"de\" \"utf-8\"\n"
          "AddVoice \"en\" \"MALE1\" \"file\"\n"
          "AddVoice \"de\" \"MALE1\" \"file\"\n")
    # speech-dispatcher 0.12 ends when it cannot open its log.
    os.makedirs(os.path.join(home, "speechd-log"), exist_ok=True)
    write(os.path.join(config, "speechd.conf"),
          "AddModule \"file\" \"sd_generic\" \"file.conf\"\n"
          "DefaultModule file\n"
          "AudioOutputMethod \"alsa\"\n"
          "SymbolsPreproc \"none\"\n"
          "LogLevel 3\n"
          f"LogDir \"{os.path.join(home, 'speechd-log')}\"\n")
    start(["speech-dispatcher", "-s", "-t", "0", "-C", config], log="speech-dispatcher")
    # Orca gives up on speech for good when the socket is not there yet.
    socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
    until("speech-dispatcher to listen", 15, lambda: os.path.exists(socket))


def start_orca(has_spoken):
    """Orca with its own settings, run under a name of its own so that it
    neither collides with nor stops the Orca of a parallel test or of the
    user; ready once `has_spoken()` (it says that it has started)."""
    import json
    home = os.environ["HOME"]
    orca = start(["/usr/bin/python3", "-c", ORCA_MAIN, os.path.join(home, "orca"), os.path.join(work, "orca-debug"),
                  json.dumps(ORCA_SETTINGS)], log="orca")
    until("Orca to say it has started", 30, lambda: has_spoken() or orca.poll() is not None)
    if orca.poll() is not None:
        raise Failure(f"Orca ended at start with code {orca.returncode}")
    return orca


# --- the taskbar entry -------------------------------------------------------------

LAUNCHER_INTERFACE = "com.canonical.Unity.LauncherEntry"


class LauncherListener:
    """A listener on the test's session bus that records every
    com.canonical.Unity.LauncherEntry Update, as a shell's taskbar hears it."""

    markers = 0

    def __init__(self):
        self.process = start(["dbus-monitor", "--session",
                              f"type='signal',interface='{LAUNCHER_INTERFACE}',member='Update'"], log="monitor")
        failure_logs.append("monitor")

        # The monitor is listening once the bus has told it its own name.
        def ready():
            if self.process.poll() is not None:
                raise Failure("dbus-monitor ended")
            return "member=NameLost" in read_log("monitor")

        until("dbus-monitor to listen", 10, ready, interval=0.05)

    def updates(self):
        """One (URI, PROGRESS, VISIBLE) per Update heard, as dbus-monitor
        printed them; PROGRESS and VISIBLE are "-" where the update has none."""
        found = []
        uri, progress, visible, key, inside = "", "-", "-", None, False
        for line in read_log("monitor").splitlines():
            if "member=Update" in line or line.startswith(("signal", "method")):
                if uri:
                    found.append((uri, progress, visible))
                uri, progress, visible, key = "", "-", "-", None
                inside = "member=Update" in line
                continue
            if not inside:
                continue
            if line.startswith('   string "application:'):
                uri = line.split()[1].strip('"')
            elif 'string "progress"' in line:
                key = "progress"
            elif 'string "progress-visible"' in line:
                key = "visible"
            elif "variant" in line and key is not None:
                if key == "progress":
                    progress = line.split()[-1]
                else:
                    visible = line.split()[-1]
                key = None
        if uri:
            found.append((uri, progress, visible))
        return found

    def all_in(self):
        """Waits until every update sent so far has been heard: a marker sent
        after them has come; returns the updates."""
        LauncherListener.markers += 1
        marker = f"marker-{os.getpid()}-{LauncherListener.markers}"
        subprocess.run(["dbus-send", "--session", "--type=signal", "/de/example/Marker",
                        f"{LAUNCHER_INTERFACE}.Update", f"string:{marker}", "dict:string:string:progress,marker"],
                       timeout=10, check=True)
        until("the marker to arrive", 10, lambda: f'string "{marker}"' in read_log("monitor"), interval=0.05)
        return self.updates()

    def last_visible(self):
        """Whether the last update heard, once all are in, showed the
        progress ("true" or "false"; None when there was none)."""
        heard = self.all_in()
        return heard[-1][2] if heard else None


# --- the X server ------------------------------------------------------------------

def x_text(args, timeout=10):
    """A tool's output as text ("" when it fails)."""
    try:
        return subprocess.run(args, timeout=timeout, capture_output=True, text=True, errors="replace").stdout
    except subprocess.TimeoutExpired:
        return ""


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], timeout=10, capture_output=True, text=True, errors="replace")
    if result.returncode != 0:
        raise Failure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def window_name(window):
    """A window's name as bytes: it need not be text."""
    try:
        return subprocess.run(["xdotool", "getwindowname", str(window)], timeout=5,
                              capture_output=True).stdout.rstrip(b"\n")
    except subprocess.TimeoutExpired:
        return b""


def visible_windows_named(title):
    """Ids of the visible windows whose name is exactly `title` (xdotool's
    own name match ignores case, so the exact comparison is ours)."""
    wanted = title.encode() if isinstance(title, str) else title
    return [w for w in x_text(["xdotool", "search", "--onlyvisible", "--name", "."], timeout=5).split()
            if window_name(w) == wanted]


def focused_window():
    return x_text(["xdotool", "getwindowfocus"], timeout=5).strip()


def geometry(window):
    """A window's place and size on the screen: x, y, width, height; with
    the border, if any, on the outside. None once it is gone."""
    info = x_text(["xwininfo", "-id", str(window)], timeout=5)
    values = {}
    for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"), ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                         ("w", r"\n\s+Width:\s+(\d+)"), ("h", r"\n\s+Height:\s+(\d+)"),
                         ("b", r"Border width:\s+(\d+)")):
        found = re.search(pattern, info)
        if found is None:
            return None
        values[key] = int(found.group(1))
    b = values["b"]
    return values["x"] - b, values["y"] - b, values["w"] + 2 * b, values["h"] + 2 * b


def xprop(window, *properties):
    return x_text(["xprop", *(["-root"] if window is None else ["-id", str(window)]), *properties], timeout=5)


def set_dpi(dpi):
    """Xft.dpi on the root window's RESOURCE_MANAGER, as a desktop's
    settings daemon puts it."""
    subprocess.run(["xrdb", "-nocpp", "-load", "-"], input=f"Xft.dpi: {dpi}\n", text=True, timeout=5, check=True)


def windows_on_screen():
    return x_text(["xwininfo", "-root", "-tree"], timeout=5)


# --- the clipboard -------------------------------------------------------------------

def clipboard():
    return x_text(["xclip", "-o", "-selection", "clipboard"], timeout=3)


def put_into_clipboard(text):
    """xclip serves the text until the program has taken it."""
    subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(), timeout=5,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    until("the clipboard to hold a text of ours", 5, lambda: clipboard() == text, interval=0.05)


# --- the program -----------------------------------------------------------------------

def calculation_running(pid):
    """Whether a thread of the calculation (the program names them
    "Berechnung") of the process `pid` is running or waiting for a core."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return False
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/comm", "rb") as comm:
                if comm.read().strip() != b"Berechnung":
                    continue
            with open(f"/proc/{pid}/task/{task}/stat", "rb") as stat:
                if stat.read().rsplit(b")", 1)[1].split()[0] in (b"R", b"D"):
                    return True
        except OSError:
            continue
    return False


class Program:
    """A started program, watched through /proc."""

    def __init__(self, process, path, log):
        self.process = process
        self.pid = process.pid
        self.path = path
        self.log = log
        self.main = None  # its main window's X id, once found

    def running(self):
        if self.process.poll() is not None:
            return False
        try:
            with open(f"/proc/{self.pid}/stat", "rb") as stat:
                return stat.read().rsplit(b")", 1)[1].split()[0] != b"Z"
        except OSError:
            return False

    def output(self):
        return read_log(self.log)

    def calculation_running(self):
        return calculation_running(self.pid)

    def status(self, field):
        """A field of /proc/PID/status ("" when it cannot be read)."""
        try:
            with open(f"/proc/{self.pid}/status") as status:
                for line in status:
                    if line.startswith(field + ":"):
                        return line.split(":", 1)[1].strip()
        except OSError:
            pass
        return ""

    def wait_for_exit(self, seconds, what):
        """Waits for the program to end, `what` being what ends it; returns
        its exit status as a shell reports it (128 + a signal)."""
        try:
            code = self.process.wait(timeout=min(seconds, remaining()))
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs {seconds} s after {what}")
        return 128 - code if code < 0 else code

    def ended_at_start(self):
        return f"the program ended at start with {describe_exit(self.wait_for_exit(5, 'its end'))}"

    def wait_for_main_window(self, seconds=20):
        """Waits for the program's one window named MAIN_TITLE; fails should
        the program end first."""
        def shown():
            if not self.running():
                raise Failure(self.ended_at_start())
            return visible_windows_named(MAIN_TITLE)

        found = until(f"a window \"{MAIN_TITLE}\"", seconds, shown, interval=0.05)
        if len(found) != 1:
            raise Failure(f"more than one window \"{MAIN_TITLE}\": {found}")
        self.main = found[0]
        return self.main

    def focus(self):
        """A window manager gives the new window the keyboard focus; without
        one the test does."""
        xdotool("windowfocus", "--sync", self.main)

    def close(self, wm_close, what="its window was closed"):
        """The close box: WM_DELETE_WINDOW to the main window; the program
        must then end with exit code 0."""
        subprocess.run([wm_close, self.main], timeout=10, check=True)
        code = self.wait_for_exit(10, what)
        if code != 0:
            raise Failure(f"the program ended with {describe_exit(code)} after {what}")

    def terminate(self, what="SIGTERM"):
        self.process.terminate()
        code = self.wait_for_exit(10, what)
        if code != 0:
            raise Failure(f"the program ended with {describe_exit(code)} after {what}")


def describe_exit(code):
    if code > 128:
        return f"signal {code - 128} ({signal.Signals(code - 128).name})"
    return f"exit code {code}"


def launch(program, name=None, limits=None, environment=None, accessible=True, platform="xcb", prefix=()):
    """Starts the program, as a copy called `name` if given (bytes or text),
    after the shell command `limits` (ulimit ...) if given. With
    `accessible` its accessibility bridge is on; `environment` replaces
    this process's environment; `prefix` goes before the program in the
    command."""
    path = program
    if name is not None:
        path = os.path.join(os.fsencode(work), os.fsencode(name))
        # Renamed into place: the copy of an earlier start may still be
        # ending, and a running program's file cannot be written over.
        fresh = path + b".new"
        shutil.copyfile(program, fresh)
        os.chmod(fresh, 0o755)
        os.replace(fresh, path)
    env = dict(os.environ if environment is None else environment)
    if platform is not None:
        env["QT_QPA_PLATFORM"] = platform
    if accessible:
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    args = [*prefix, path]
    if limits is not None:
        args = ["bash", "-c", limits + '; exec "$0" "$@"', *args]
    return Program(start(args, log="app", env=env), path, "app")


# --- the controls over AT-SPI --------------------------------------------------------------

def role(accessible):
    """The role by its enum value, named as pyatspi names it (ROLE_PUSH_BUTTON): the name
    AT-SPI shows for a role changes between releases ("push button", now "button")."""
    import pyatspi
    return str(pyatspi.Role(accessible.getRole()))


def children_of(accessible):
    from gi.repository import GLib
    try:
        count = accessible.childCount
    except GLib.GError:
        return []
    found = []
    for i in range(count):
        try:
            child = accessible.getChildAtIndex(i)
        except GLib.GError:
            break
        if child is not None:
            found.append(child)
    return found


def descendants(accessible):
    from gi.repository import GLib
    # An object the program destroys meanwhile (the progress band as a
    # calculation ends) is simply no longer there, nor what it held.
    for child in children_of(accessible):
        yield child
        try:
            yield from descendants(child)
        except GLib.GError:
            continue


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def extents(accessible):
    """The accessible's box on the screen: left, top, right, bottom."""
    import pyatspi
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.x + box.width, box.y + box.height


def centre(accessible):
    left, top, right, bottom = extents(accessible)
    return str((left + right) // 2), str((top + bottom) // 2)


def press(accessible):
    """The accessibility action "press", as a screen reader or voice
    control clicks."""
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() == "press":
            action.doAction(i)
            return
    raise Failure(f"{accessible.name} offers no press action")


def application_with_window(pyatspi, title=MAIN_TITLE, program=None):
    """The application on the accessibility bus that shows a window named
    `title` (that of `program`'s process if given), or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for candidate in children_of(desktop):
        if program is not None:
            try:
                if candidate.get_process_id() != program.pid:
                    continue
            except Exception:
                continue
        if any(window.name == title for window in children_of(candidate)):
            return candidate
    return None


def panel_of(name, panel=None):
    """The panel of the control named `name`: `panel` if given (it tells
    the two panels' buttons apart), else the one panel that has such a
    control."""
    if panel is not None:
        return panel
    panels = [p for p, names in CONTROL_NAMES.items() if name in names]
    if len(panels) != 1:
        raise Failure(f"\"{name}\" names a control in {len(panels)} panels: say which")
    return panels[0]


class Layout:
    """The program's window as AT-SPI shows it: its application's node, its
    frame and its controls, found by panel and accessible name."""

    def __init__(self, pyatspi, program, seconds=20):
        self.pyatspi = pyatspi

        def found():
            if not program.running():
                raise Failure(program.ended_at_start())
            return application_with_window(pyatspi, program=program)

        self.application = until(f"the program's window \"{MAIN_TITLE}\" on the accessibility bus", seconds, found)

        def controls_shown():
            frames = [w for w in children_of(self.application) if w.name == MAIN_TITLE]
            if len(frames) != 1:
                return None
            controls = {}
            for accessible in descendants(frames[0]):
                parent = accessible.parent
                panel = parent.name if parent is not None and role(parent) == "ROLE_PANEL" else None
                if panel in CONTROL_NAMES and accessible.name in CONTROL_NAMES[panel]:
                    controls[(panel, accessible.name)] = accessible
            wanted = sum(len(names) for names in CONTROL_NAMES.values())
            return (frames[0], controls) if len(controls) == wanted else None

        self.frame, self.controls = until("the window's controls in its accessibility tree", 10, controls_shown)

    def control(self, name, panel=None):
        """The control named `name`; `panel` tells the two panels' buttons
        apart (without it, the one panel that has such a control)."""
        return self.controls[(panel_of(name, panel), name)]

    def offsets(self):
        """Each control's centre in the window's client area, by (panel,
        name): where a click at it lands in any later start at the same
        screen and resolution."""
        left, top, _, _ = extents(self.frame)
        places = {}
        for key, accessible in self.controls.items():
            x0, y0, x1, y1 = extents(accessible)
            places[key] = ((x0 + x1) // 2 - left, (y0 + y1) // 2 - top)
        return places

    def alerts(self):
        from gi.repository import GLib
        try:
            return [w for w in children_of(self.application) if role(w) == "ROLE_ALERT"]
        except GLib.GError:  # a window that went while being read
            return []

    def progress_bars(self):
        return [a for a in descendants(self.frame) if a.name == PROGRESS_NAME]


class Places:
    """Clicks and typing at the controls of one started program's main
    window, at the places AT-SPI gave for them (`Layout.offsets`), relative
    to the window's client area as a user's mouse finds them."""

    def __init__(self, offsets, window):
        self.offsets = offsets
        self.window = window

    def at(self, name, panel=None):
        return self.offsets[(panel_of(name, panel), name)]

    def click(self, name, panel=None):
        x, y = self.at(name, panel)
        xdotool("mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def select_all_and_type(self, name, text, panel=None):
        """Replaces a field's text as a user does it with the mouse: click
        into it, select everything, type."""
        self.click(name, panel)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "30", "--", text)

    reads = 0

    def read(self, name, panel=None, boxes=None):
        """The text of a field, read by clicking into it, selecting all and
        copying. The clipboard first holds a marker of ours, so an old
        clipboard content is never taken for the field's text. An empty
        field copies nothing, so it cannot be read this way. While a
        calculation is still ending the window takes no clicks; the click and
        the copy are then made again, for up to 5 s."""
        Places.reads += 1
        marker = f"clipboard-marker-{os.getpid()}-{Places.reads}"
        put_into_clipboard(marker)
        deadline = time.monotonic() + min(5, remaining())
        while time.monotonic() <= deadline:
            self.click(name, panel)
            xdotool("key", "ctrl+a", "ctrl+c")
            if within(1, lambda: clipboard() != marker, interval=0.05):
                return clipboard()
        if boxes is not None and boxes():
            raise Failure(f"an error box is open while reading the field {name}")
        raise Failure(f"copying the field {name} put nothing into the clipboard")

    def expect(self, what, name, expected, panel=None, boxes=None, fail_on_box=False, seconds=15):
        """The field shows `expected`; a result that arrives a little later
        than the click is waited for. With `fail_on_box`, an error box open
        (`boxes` lists them) instead fails at once."""
        text = ""
        deadline = time.monotonic() + min(seconds, remaining())
        while time.monotonic() <= deadline:
            if fail_on_box and boxes():
                raise Failure(f"an error box is open instead of {what} showing \"{expected}\"")
            text = self.read(name, panel, boxes)
            if text == expected:
                return
            time.sleep(0.2)
        raise Failure(f"{what} shows \"{text}\", expected \"{expected}\"")


def start_window(pyatspi, program, offsets=None, focus=True, seconds=20, **kwargs):
    """Launches the program (see `launch`), waits for its main window and
    gives it the keyboard focus. Its controls' places come over AT-SPI
    (`app.layout`), or from `offsets` read so from an earlier start, for a
    start without the accessibility bridge; `app.places` clicks at them."""
    app = launch(program, accessible=offsets is None, **kwargs)
    app.wait_for_main_window(seconds)
    app.layout = None
    if offsets is None:
        app.layout = Layout(pyatspi, app)
        offsets = app.layout.offsets()
    app.places = Places(offsets, app.main)
    if focus:
        app.focus()
    return app


def wait_for_box(what, boxes, seconds=15):
    """Waits for exactly one error box (`boxes` lists them), with the
    keyboard focus, and returns it."""
    if not within(seconds, lambda: boxes(), interval=0.05):
        raise Failure(f"no error box appeared after {what}")
    found = boxes()
    if len(found) != 1:
        raise Failure(f"{len(found)} error boxes are open after {what}")
    if not within(10, lambda: focused_window() == found[0], interval=0.05):
        raise Failure(f"the error box shown after {what} did not get the keyboard focus")
    return found[0]


def ok_from_corner(layout):
    """Where the open error box's OK button, its only one, lies, read over
    AT-SPI: its centre's distance from the box's lower right corner, which
    is the same in every box whatever its message."""
    box = until("the error box on the accessibility bus", 10, layout.alerts)[0]
    buttons = until("the error box's button on the accessibility bus", 10,
                    lambda: [a for a in descendants(box) if role(a) == "ROLE_PUSH_BUTTON"])
    if len(buttons) != 1:
        raise Failure(f"the error box has {len(buttons)} buttons, expected OK alone")
    _, _, right, bottom = extents(box)
    x0, y0, x1, y1 = extents(buttons[0])
    return right - (x0 + x1) // 2, bottom - (y0 + y1) // 2


def click_ok(box, from_corner):
    """A click on the OK button of the box, as a user must be able to."""
    _, _, width, height = geometry(box) or (0, 0, 0, 0)
    x, y = width - from_corner[0], height - from_corner[1]
    xdotool("mousemove", "--window", box, str(x), str(y), "click", "1")
    return f"{x},{y} of {width}x{height}"


# --- GNOME's mutter and KDE's KWin ---------------------------------------------------------
#
# Each runs without a screen on the test's own session bus (start_session_bus
# first) and XDG_RUNTIME_DIR. Keys reach a native Wayland client only through
# the compositor: mutter takes them over its remote desktop interface on the
# session bus, KWin over its fake input protocol from a Wayland client; both
# pass them on as their own keyboard's, to the window they gave the focus.

# The keys the tests press, by their Linux input event codes
# (linux/input-event-codes.h), which both compositors take.
import struct  # noqa: E402 (the Wayland wire protocol's words)

KEY_CODES = {"Escape": 1, **{str(d): 1 + (d or 10) for d in range(10)}, "Tab": 15, "Return": 28, "ctrl": 29,
             "a": 30, "shift": 42, "alt": 56, "space": 57, "F4": 62, "Home": 102, "End": 107}



def wait_for_wayland_socket(compositor, what, socket, seconds=30):
    path = os.path.join(os.environ["XDG_RUNTIME_DIR"], socket)

    def ready():
        if compositor.poll() is not None:
            raise Failure(f"{what} ended at start with code {compositor.returncode}")
        return os.path.exists(path)

    until(f"{what}'s Wayland socket", seconds, ready, interval=0.05)


def wait_for_x_window_manager(compositor, what, seconds=30):
    """Until a window manager has claimed $DISPLAY (_NET_SUPPORTING_WM_CHECK
    on the root window)."""
    def ready():
        if compositor.poll() is not None:
            raise Failure(f"{what} ended at start with code {compositor.returncode}")
        return "window id #" in xprop(None, "_NET_SUPPORTING_WM_CHECK")

    until(f"{what} to manage {os.environ['DISPLAY']}", seconds, ready, interval=0.1)


def start_mutter(width=1920, height=1080, xwayland=False):
    """GNOME's compositor, mutter, headless with one virtual monitor; with
    `xwayland` also the window manager of its Xwayland, whose display becomes
    $DISPLAY. Returns the process and its Wayland socket's name."""
    step(f"starting mutter {width}x{height}" + (" with Xwayland" if xwayland else ""))
    socket = f"ah-mutter-{os.getpid()}"
    args = ["mutter", "--headless", "--wayland", "--virtual-monitor", f"{width}x{height}", "--wayland-display", socket]
    if not xwayland:
        args.append("--no-x11")
    # No session manager to register with.
    mutter = start(args, log="mutter", env=dict(os.environ, XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland"))
    failure_logs.append("mutter")
    wait_for_wayland_socket(mutter, "mutter", socket)
    until("mutter's remote desktop interface", 20, lambda: name_has_owner("org.gnome.Mutter.RemoteDesktop"))
    if xwayland:
        found = until("mutter to name its X display", 20,
                      lambda: re.search(r"Using public X11 display (:[0-9]+)", read_log("mutter")))
        os.environ["DISPLAY"] = found.group(1)
        # mutter's Xwayland lets in the clients with its cookie, kept in the
        # runtime folder.
        runtime = os.environ["XDG_RUNTIME_DIR"]
        cookie = until("mutter's Xwayland cookie", 20,
                       lambda: [name for name in os.listdir(runtime) if name.startswith(".mutter-Xwaylandauth.")])
        os.environ["XAUTHORITY"] = os.path.join(runtime, cookie[0])
        wait_for_x_window_manager(mutter, "mutter")
        print(f"Xwayland on {os.environ['DISPLAY']}", flush=True)
    return mutter, socket


# Lets any client bind KWin's restricted protocols (fake input among them)
# and take screenshots: without them KWin grants those only to programs whose
# installed desktop entry asks for them.
# What a script prints is logged in the category "js" (KWin 5) or
# "kwin_scripting", both kept on.
KWIN_OPEN = {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
             "QT_LOGGING_RULES": "js.debug=true;kwin_scripting.debug=true"}


def start_kwin_wayland(width=1920, height=1080):
    """KDE's compositor, kwin_wayland, on a virtual output. The installed
    binary carries a file capability (cap_sys_resource), which a process that
    may gain no privileges cannot execute; a copy carries none, and is named
    kwin_wayland, since KWin's platform plugin refuses any other name.
    Returns the process and its Wayland socket's name."""
    step(f"starting kwin_wayland {width}x{height}")
    installed = shutil.which("kwin_wayland")
    folder = os.path.join(work, "kwin")
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "kwin_wayland")
    shutil.copyfile(installed, copy)
    os.chmod(copy, 0o755)
    socket = f"ah-kwin-{os.getpid()}"
    kwin = start([copy, "--virtual", "--width", str(width), "--height", str(height), "--socket", socket],
                 log="kwin", env=dict(os.environ, **KWIN_OPEN))
    failure_logs.append("kwin")
    wait_for_wayland_socket(kwin, "kwin_wayland", socket)
    until("KWin on the session bus", 20, lambda: name_has_owner("org.kde.KWin"))
    return kwin, socket


def start_kwin_x11():
    """KWin as the window manager (and compositor) of $DISPLAY."""
    step("starting kwin_x11")
    kwin = start(["kwin_x11"], log="kwin", env=dict(os.environ, **KWIN_OPEN))
    failure_logs.append("kwin")
    wait_for_x_window_manager(kwin, "kwin_x11")
    until("KWin on the session bus", 20, lambda: name_has_owner("org.kde.KWin"))
    return kwin


def session_bus():
    from gi.repository import Gio
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def chords(keys):
    """"ctrl+a" and the like as lists of key codes, the modifiers first."""
    return [[KEY_CODES[name] for name in chord.split("+")] for chord in keys]


class CodeKeyboard:
    """A keyboard that presses and releases key codes one at a time (its
    send): each chord's modifiers go down first and come up last."""

    def key(self, *keys):
        for codes in chords(keys):
            for code in codes:
                self.send(code, True)
            for code in reversed(codes):
                self.send(code, False)
        self.flush()

    def type(self, text):
        self.key(*text)

    def flush(self):
        """What the keys need to arrive, once they are sent."""


class MutterKeyboard(CodeKeyboard):
    """Keys through mutter's remote desktop interface
    (org.gnome.Mutter.RemoteDesktop), as a remote desktop client sends them."""

    def __init__(self):
        from gi.repository import GLib
        self.bus = session_bus()
        self.GLib = GLib
        reply = self.call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession", None,
                          "(o)")
        self.path = reply.unpack()[0]
        self.call(self.path, "org.gnome.Mutter.RemoteDesktop.Session", "Start", None)
        # mutter 43 makes the session's keyboard with its first key, which
        # then reaches no window: a Shift, sent before the program starts,
        # is that key.
        self.key("shift")

    def call(self, path, interface, method, arguments, reply=None):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, arguments,
                                  None if reply is None else self.GLib.VariantType(reply), 0, 10000, None)

    def send(self, code, pressed):
        self.call(self.path, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeycode",
                  self.GLib.Variant("(ub)", (code, pressed)))


class WaylandConnection:
    """Just enough of the Wayland wire protocol for one client of the
    compositor's globals: the registry, binding a global, requests and a
    round trip (wl_display.sync)."""

    def __init__(self, socket):
        import socket as sockets
        self.socket = sockets.socket(sockets.AF_UNIX, sockets.SOCK_STREAM)
        self.socket.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], socket))
        self.socket.settimeout(10)
        self.next_id = 2
        self.received = b""
        self.globals = {}
        self.registry = self.new_id()
        self.send(1, 1, struct.pack("<I", self.registry))  # wl_display.get_registry
        self.roundtrip()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def send(self, target, opcode, payload=b""):
        self.socket.sendall(struct.pack("<II", target, (8 + len(payload)) << 16 | opcode) + payload)

    def roundtrip(self):
        """Sends wl_display.sync and reads the events until its callback is
        done, keeping the registry's globals; a protocol error fails."""
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))
        while True:
            while len(self.received) < 8 or len(self.received) < struct.unpack_from("<I", self.received, 4)[0] >> 16:
                chunk = self.socket.recv(65536)
                if not chunk:
                    raise Failure("the compositor closed the Wayland connection")
                self.received += chunk
            target, word = struct.unpack_from("<II", self.received)
            size, opcode = word >> 16, word & 0xFFFF
            body, self.received = self.received[8:size], self.received[size:]
            if target == 1 and opcode == 0:  # wl_display.error
                _, code, length = struct.unpack_from("<III", body)
                raise Failure(f"Wayland protocol error {code}: {body[12:12 + length - 1].decode(errors='replace')}")
            if target == self.registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                self.globals[interface] = (name, struct.unpack_from("<I", body, 8 + length + (-length % 4))[0])
            elif target == callback and opcode == 0:
                return

    def bind(self, interface, version):
        if interface not in self.globals:
            raise Failure(f"the compositor offers no {interface}")
        name, offered = self.globals[interface]
        bound = self.new_id()
        self.send(self.registry, 0, struct.pack("<I", name) + self.string(interface) +
                  struct.pack("<II", min(version, offered), bound))
        return bound


class FakeInputKeyboard(CodeKeyboard):
    """Keys through KWin's fake input protocol (org_kde_kwin_fake_input,
    keyboard_key since its version 4), the one KDE's remote desktop uses."""

    def __init__(self, socket):
        self.wayland = WaylandConnection(socket)
        self.device = self.wayland.bind("org_kde_kwin_fake_input", 4)
        self.wayland.send(self.device, 0, self.wayland.string("end-to-end test") +
                          self.wayland.string("keys of a test"))  # authenticate
        self.wayland.roundtrip()

    def send(self, code, pressed):
        self.wayland.send(self.device, 10, struct.pack("<II", code, 1 if pressed else 0))  # keyboard_key

    def flush(self):
        self.wayland.roundtrip()


class XTestKeyboard:
    """Keys through the X server's XTest extension (xdotool)."""

    def key(self, *keys):
        xdotool("key", *keys)

    def type(self, text):
        xdotool("type", "--delay", "30", "--", text)


class KWinScripts:
    """Scripts that KWin runs (org.kde.kwin.Scripting): what it does with
    windows, as its own window rules and tiling scripts ask it. What a
    script prints comes into KWin's log; each line a script of ours prints
    starts with "AH:" (a log may quote it)."""

    runs = 0

    def __init__(self):
        from gi.repository import GLib
        self.bus = session_bus()
        self.GLib = GLib

    def run(self, source):
        """Runs `source` (windows() gives the list of KWin's windows, in KWin
        5 and 6 alike) and returns what it printed, once it has printed its
        end marker."""
        KWinScripts.runs += 1
        marker = f"end-of-script-{os.getpid()}-{KWinScripts.runs}"
        path = os.path.join(work, f"kwin-script-{KWinScripts.runs}.js")
        before = len(read_log("kwin"))
        write(path, "function windows() { return workspace.windowList ? workspace.windowList()"
                    " : workspace.clientList(); }\n"
                    "function tell(text) { print(\"AH:\" + text); }\n"
                    f"{source}\ntell(\"{marker}\");\n")
        reply = self.bus.call_sync("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                                   self.GLib.Variant("(ss)", (path, f"ah-script-{KWinScripts.runs}")),
                                   self.GLib.VariantType("(i)"), 0, 10000, None)
        number = reply.unpack()[0]
        if number < 0:
            raise Failure(f"KWin did not load the script {path}")
        # KWin 5 names a script's object /<number>, KWin 6 /Scripting/Script<number>.
        for object_path in (f"/Scripting/Script{number}", f"/{number}"):
            try:
                self.bus.call_sync("org.kde.KWin", object_path, "org.kde.kwin.Script", "run", None, None, 0,
                                   10000, None)
                break
            except self.GLib.Error:
                continue
        else:
            raise Failure(f"KWin did not run the script {path}")
        printed = until(f"KWin to run the script {path}", 10,
                        lambda: marker in read_log("kwin")[before:] and read_log("kwin")[before:])
        lines = []
        for line in printed.splitlines():
            if "AH:" in line:
                text = line.split("AH:", 1)[1]
                if text.endswith('"'):  # quoted, its own quotes escaped
                    text = text[:-1].replace('\\"', '"')
                lines.append(text)
        self.bus.call_sync("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                           self.GLib.Variant("(s)", (f"ah-script-{KWinScripts.runs}",)), None, 0, 10000, None)
        return lines[:lines.index(marker)] if marker in lines else lines

    def windows(self):
        """KWin's view of every normal window and dialog: a dict a window,
        with its caption, application id (desktopFileName, resourceClass),
        outer and client rectangles, whether it is active, modal, and the
        caption of the window it is transient for."""
        import json
        lines = self.run(
            "for (const w of windows()) { if (!w.normalWindow && !w.dialog) continue;"
            " const f = w.frameGeometry, c = w.clientGeometry || w.frameGeometry;"
            " tell(JSON.stringify({caption: w.caption, desktopFileName: w.desktopFileName,"
            " resourceClass: String(w.resourceClass), resourceName: String(w.resourceName),"
            " frame: [f.x, f.y, f.width, f.height], client: [c.x, c.y, c.width, c.height],"
            " active: w.active, modal: w.modal, dialog: w.dialog, noBorder: w.noBorder,"
            " transientFor: w.transientFor ? w.transientFor.caption : null})); }")
        return [json.loads(line) for line in lines if line.startswith("{")]

    def close(self, caption):
        """KWin's own close of the window captioned `caption`, as its title
        bar's close box and Alt+F4 close it."""
        self.run(f"for (const w of windows()) if (w.caption === {caption!r}) w.closeWindow();")


def start_pipewire():
    """PipeWire and its session manager WirePlumber, through which mutter
    hands out screen casts: without GNOME Shell, mutter has no screenshot
    interface of its own."""
    start(["pipewire"], log="pipewire")
    failure_logs.append("pipewire")
    until("PipeWire's socket", 10, lambda: os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0")))
    start(["wireplumber"], log="wireplumber")
    failure_logs.append("wireplumber")


def mutter_screenshot(path):
    """A PNG of mutter's monitor: a frame of a screen cast of it
    (org.gnome.Mutter.ScreenCast), read from PipeWire by GStreamer."""
    from gi.repository import GLib
    bus = session_bus()

    def call(object_path, interface, method, arguments, reply=None):
        return bus.call_sync("org.gnome.Mutter.ScreenCast", object_path, f"org.gnome.Mutter.ScreenCast{interface}",
                             method, arguments, None if reply is None else GLib.VariantType(reply), 0, 10000, None)

    cast = call("/org/gnome/Mutter/ScreenCast", "", "CreateSession", GLib.Variant("(a{sv})", ({},)), "(o)").unpack()[0]
    stream = call(cast, ".Session", "RecordMonitor", GLib.Variant("(sa{sv})", ("", {})), "(o)").unpack()[0]
    nodes = []
    subscription = bus.signal_subscribe("org.gnome.Mutter.ScreenCast", "org.gnome.Mutter.ScreenCast.Stream",
                                        "PipeWireStreamAdded", stream, None, 0,
                                        lambda *signal: nodes.append(signal[5].unpack()[0]))
    try:
        call(cast, ".Session", "Start", None)
        until("mutter's screen cast on PipeWire", 10, lambda: nodes)
        # Until WirePlumber links the stream, GStreamer gets no frame; a frame
        # after the first ones shows the monitor as it stands.
        def taken():
            result = subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={nodes[0]}", "num-buffers=3", "!",
                                     "videoconvert", "!", "pngenc", "snapshot=true", "!", "filesink",
                                     f"location={path}"], capture_output=True, timeout=min(20, remaining()))
            return result.returncode == 0 and os.path.getsize(path) > 0

        until("a frame of mutter's screen cast", 30, taken, interval=0.5)
    finally:
        bus.signal_unsubscribe(subscription)
        call(cast, ".Session", "Stop", None)


def kwin_screenshot(path, active_window=True):
    """A PNG of what KWin shows (org.kde.KWin.ScreenShot2): the active window
    with its decoration, or the whole workspace."""
    import threading
    from gi.repository import Gio, GLib
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    chunks = []
    needed = []  # the image's size in bytes, once KWin has told it

    def drain():
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not needed or sum(map(len, chunks)) < needed[0]:
                ready, _, _ = select.select([pipe], [], [], 0.1)
                if ready:
                    chunk = pipe.read(1 << 20)
                    if not chunk:
                        return
                    chunks.append(chunk)

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    options = {"include-decoration": GLib.Variant("b", True), "include-shadow": GLib.Variant("b", False),
               "native-resolution": GLib.Variant("b", True)}
    if active_window:
        method, arguments = "CaptureActiveWindow", GLib.Variant("(a{sv}h)", (options, index))
    else:
        method, arguments = "CaptureWorkspace", GLib.Variant("(a{sv}h)", (options, index))
    reply, _ = session_bus().call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method, arguments,
        GLib.VariantType("(a{sv})"), 0, 20000, fds, None)
    meta = reply.unpack()[0]
    width, height, stride = meta["width"], meta["height"], meta["stride"]
    needed.append(stride * height)
    reader.join(min(20, remaining()))
    data = b"".join(chunks)
    if len(data) < stride * height:
        raise Failure(f"KWin's screenshot has {len(data)} bytes, not {stride * height}")
    # QImage's 32-bit formats lie in memory as blue, green, red, alpha; the
    # alpha keeps the room KWin leaves for the shadow clear.
    rows = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-", path],
                   input=rows, timeout=30, check=True)
    return width, height


# --- the run -------------------------------------------------------------------------------

def show_failure_logs():
    """What was on the screen, what the program wrote and the ends of the
    logs the test's processes wrote."""
    if os.environ.get("DISPLAY"):
        shown = "\n".join(line for line in windows_on_screen().splitlines() if line.strip())
        print(f"--- windows on {os.environ['DISPLAY']}:\n{shown}", file=sys.stderr)
    if work is None:
        return
    output = read_log("app").strip()
    if output:
        print("--- program output:\n" + output, file=sys.stderr)
    for name in failure_logs:
        text = read_log(name).strip()
        if text:
            print(f"--- {name}:\n" + "\n".join(text.splitlines()[-60:]), file=sys.stderr)


def _on_signal(number, _frame):
    raise SystemExit(128 + number)


def run(main, on_failure=show_failure_logs, seconds=None):
    """Runs main() and exits with its code, or 1 on a Failure, after
    on_failure() has shown what helps and every process is stopped."""
    global total_seconds
    if seconds is not None:
        total_seconds = seconds
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, _on_signal)
    code = 1
    try:
        code = main()
        if code == 0:
            print(f"PASS ({time.monotonic() - start_time:.1f} s)")
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if on_failure is not None:
            on_failure()
    finally:
        cleanup()
    sys.exit(code)
