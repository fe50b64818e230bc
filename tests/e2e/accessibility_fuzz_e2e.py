# SPDX-License-Identifier: MIT
"""What any program on the accessibility bus can ask the running program,
over the real bus: the text, value, action and component questions and the
child access of every accessible object of an open error box, then of the
window, and in a third round of the window during a calculation (its
progress band has the value), at the ends of each text, outside them and with
arguments drawn from a fixed seed. Every call must be answered within the
bus timeout of 2 s (a call that is not fails the test, named); the program
must still run after each round, its watch over accessibility calls must have
told of no long call, and at the end a click on Berechnen with n = 2 and
m = 3 must still compute: the result field reads 9.

Usage: accessibility_fuzz_e2e.py PROGRAM

What is never called: the editable-text questions (they would change the
fields; the in-process test of drawn calls has them), a press of Neu (it
empties the fields, and a press of Berechnen after it would open an error
box in the middle of the round) and of the error box's OK (it would end the
round on the box), and any action with a valid index on a control other than
the two Berechnen buttons, which compute at once with the numbers the round
starts with (A(1, 1), Q(10)). Nor Text.GetBoundedRanges: Qt 6.4 cannot put
its answer on the bus (QList<QSpiTextRange> is not registered with D-Bus)
and sends none, so the caller waits out its timeout while the window goes
on answering. A range's extents are asked only for a start and an end near
the text (see Questions.text).

The accessibility library is used as a screen reader uses it (Atspi, with
its timeout set to 2 s); the questions of the Accessible interface itself,
which the library answers from its cache, go to the program directly on the
accessibility bus, so that a child index outside the list reaches it.
"""

import collections
import os
import random
import sys
import time
import warnings

import session
from session import Failure, children_of, descendants, role, step, text_of, until, xdotool

TOTAL_SECONDS = 120
SEED = 20270103
TIMEOUT_MS = 2000
# Drawn calls after the fixed sweeps, per round.
DRAWN_CALLS = {"box": 1200, "window": 2500, "calculation": 800}
BOX_TITLE = "ackermann-und-hofstadter"
PROGRAM_NAME = "ackermann-und-hofstadter"
# What the watch in the program says of a call that lasts 5 s.
WATCH_REPORT = "Eine Anfrage eines Bildschirmlesers"


class Calls:
    """Every call goes through `call`, which times it, counts it and fails
    the test on a call that the program did not answer in time."""

    def __init__(self, Atspi, GLib, app):
        self.Atspi = Atspi
        self.app = app
        self.GLib = GLib
        self.count = 0
        self.errors = 0
        self.by_interface = collections.Counter()
        self.error_samples = {}  # by call: how many were answered with an error, and the first error
        self.slowest = (0.0, "")
        self.labels = {}  # each object's role and name by its path, read before it is called
        self.probe = None  # a question of the application's own, asked after a call got no answer

    def shown(self, argument):
        """An argument as a failure names it: an object by its role and
        name, an enum by its value's name."""
        if hasattr(argument, "get_role"):
            return self.labels.get(argument.path, f"<{argument.path}>")
        name = getattr(argument, "value_nick", None)
        return name.upper() if name else repr(argument)

    def after_hang(self):
        """Whether the program answers again, after a call that got no
        answer: the window frozen, or only slow."""
        if not self.app.running():
            return f"the program then ended with {session.describe_exit(self.app.wait_for_exit(5, 'its end'))}"
        try:
            self.probe()
            return "the program answered the next question"
        except self.GLib.GError as error:
            return f"the program still runs, and did not answer the next question either ({error})"

    def label(self, accessible):
        try:
            self.labels[accessible.path] = f"<{role(accessible)} {accessible.name!r}>"
        except Exception:
            self.labels[accessible.path] = f"<{accessible.path}>"

    def call(self, name, function, *args):
        self.count += 1
        self.by_interface[name.split(".")[0]] += 1
        began = time.monotonic()
        answer = None
        error = None
        try:
            answer = function(*args)
        except self.GLib.GError as raised:  # the program's answer may be an error
            error = raised
        took = time.monotonic() - began
        what = f"{name}({', '.join(self.shown(a) for a in args)})"
        if took > self.slowest[0]:
            self.slowest = (took, what)
        message = str(error) if error is not None else ""
        if "disconnected" in message or "ServiceUnknown" in message or not self.app.running():
            ended = "" if self.app.running() else \
                f"; the program ended with {session.describe_exit(self.app.wait_for_exit(5, 'its end'))}"
            raise Failure(f"call {self.count}, {what}: the program left the bus without answering{ended} ({message})")
        if took >= TIMEOUT_MS / 1000 * 0.95 or any(
                mark in message for mark in ("Timeout", "timed out", "NoReply", "Did not receive a reply")):
            raise Failure(f"call {self.count}, {what}, got no answer within {TIMEOUT_MS} ms "
                          f"({took:.1f} s: {message or 'no error'}); {self.after_hang()}")
        if error is not None:
            self.errors += 1
            self.error_samples.setdefault(name, [0, f"{what}: {message}"])[0] += 1
        return answer




class Bus:
    """Calls of the Accessible interface straight to the program on the
    accessibility bus, past the library's cache."""

    def __init__(self, Gio, GLib, pid):
        self.Gio = Gio
        self.GLib = GLib
        session_bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = self.ask(session_bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")[0]
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        # The program's name on the bus: the one of its process.
        names = [name for name in self.ask(self.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "ListNames")[0] if name.startswith(":")]
        self.name = None
        for name in names:
            try:
                owner = self.ask(self.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))
            except GLib.GError:
                continue
            if owner[0] == pid:
                self.name = name
        if self.name is None:
            raise Failure(f"no connection of the program (process {pid}) on the accessibility bus")

    def ask(self, connection, destination, path, interface, member, parameters=None):
        return connection.call_sync(destination, path, interface, member, parameters, None,
                                    self.Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def send(self, accessible, interface, member, parameters=None):
        """A method of `interface` (org.a11y.atspi.INTERFACE, or a full
        name) called on the object."""
        if "." not in interface:
            interface = f"org.a11y.atspi.{interface}"
        return self.connection.call_sync(self.name, accessible.path, interface, member, parameters, None,
                                         self.Gio.DBusCallFlags.NONE, TIMEOUT_MS, None).unpack()

    def property(self, accessible, interface, name):
        return self.send(accessible, "org.freedesktop.DBus.Properties", "Get",
                         self.GLib.Variant("(ss)", (f"org.a11y.atspi.{interface}", name)))


class Draw:
    """Arguments from the fixed seed: mostly near a text's ends, sometimes
    anything a 32-bit integer holds."""

    def __init__(self, seed):
        self.random = random.Random(seed)

    def offset(self, length=40):
        kind = self.random.randrange(8)
        if kind == 0:
            return -2 ** 31
        if kind == 1:
            return 2 ** 31 - 1
        if kind == 2:
            return -1 - self.random.randrange(3)
        if kind == 3:
            return length + self.random.randrange(3)
        return self.random.randrange(max(length, 1) + 2)

    def index(self, count):
        return self.random.choice([-2 ** 31, -1, count, count + 1, 2 ** 31 - 1, self.random.randrange(count + 3) - 1])

    def point(self, box):
        if self.random.randrange(4) == 0:
            return self.offset(), self.offset()
        x, y, width, height = box
        return (x + self.random.randrange(-100, max(width, 1) + 100),
                y + self.random.randrange(-50, max(height, 1) + 50))

    def choice(self, items):
        return self.random.choice(items)


class Questions:
    """The questions of each interface, with their arguments drawn."""

    def __init__(self, Atspi, calls, bus, draw, may_act):
        self.Atspi = Atspi
        self.calls = calls
        self.bus = bus
        self.draw = draw
        self.may_act = may_act  # whether an action with a valid index may be done on an object
        A = Atspi
        self.boundaries = [A.TextBoundaryType.CHAR, A.TextBoundaryType.WORD_START, A.TextBoundaryType.WORD_END,
                           A.TextBoundaryType.SENTENCE_START, A.TextBoundaryType.SENTENCE_END,
                           A.TextBoundaryType.LINE_START, A.TextBoundaryType.LINE_END]
        self.granularities = [A.TextGranularity.CHAR, A.TextGranularity.WORD, A.TextGranularity.SENTENCE,
                              A.TextGranularity.LINE, A.TextGranularity.PARAGRAPH]
        self.coords = [A.CoordType.SCREEN, A.CoordType.WINDOW]

    def length(self, accessible):
        count = self.calls.call("Text.get_character_count", self.Atspi.Text.get_character_count, accessible)
        return count if isinstance(count, int) and count >= 0 else 0

    def sweep_text(self, accessible):
        """Every boundary at every offset from -1 to the length + 1: where a
        screen reader's word and sentence questions once never returned."""
        T = self.Atspi.Text
        length = self.length(accessible)
        for offset in range(-1, length + 2):
            for boundary in self.boundaries:
                for name, function in (("get_text_at_offset", T.get_text_at_offset),
                                       ("get_text_before_offset", T.get_text_before_offset),
                                       ("get_text_after_offset", T.get_text_after_offset)):
                    self.calls.call(f"Text.{name}", function, accessible, offset, boundary)
            for granularity in self.granularities:
                self.calls.call("Text.get_string_at_offset", T.get_string_at_offset, accessible, offset, granularity)

    def text(self, accessible):
        T, d, c = self.Atspi.Text, self.draw, self.calls
        n = self.length(accessible)
        question = d.random.randrange(17)
        if question == 0:
            c.call("Text.get_text_at_offset", T.get_text_at_offset, accessible, d.offset(n), d.choice(self.boundaries))
        elif question == 1:
            c.call("Text.get_text_before_offset", T.get_text_before_offset, accessible, d.offset(n),
                   d.choice(self.boundaries))
        elif question == 2:
            c.call("Text.get_text_after_offset", T.get_text_after_offset, accessible, d.offset(n),
                   d.choice(self.boundaries))
        elif question == 3:
            c.call("Text.get_string_at_offset", T.get_string_at_offset, accessible, d.offset(n),
                   d.choice(self.granularities))
        elif question == 4:
            c.call("Text.get_character_extents", T.get_character_extents, accessible, d.offset(n),
                   d.choice(self.coords))
        elif question == 5:
            box = self.box(accessible)
            c.call("Text.get_offset_at_point", T.get_offset_at_point, accessible, *d.point(box), d.choice(self.coords))
        elif question == 6:
            c.call("Text.get_n_selections", T.get_n_selections, accessible)
            c.call("Text.get_selection", T.get_selection, accessible, d.index(1))
        elif question == 7:
            c.call("Text.set_selection", T.set_selection, accessible, d.index(1), d.offset(n), d.offset(n))
        elif question == 8:
            c.call("Text.add_selection", T.add_selection, accessible, d.offset(n), d.offset(n))
        elif question == 9:
            c.call("Text.remove_selection", T.remove_selection, accessible, d.index(1))
        elif question == 10:
            c.call("Text.set_caret_offset", T.set_caret_offset, accessible, d.offset(n))
            c.call("Text.get_caret_offset", T.get_caret_offset, accessible)
        elif question == 11:
            c.call("Text.get_attribute_run", T.get_attribute_run, accessible, d.offset(n), d.choice([True, False]))
        elif question == 12:
            c.call("Text.get_text", T.get_text, accessible, d.offset(n), d.choice([d.offset(n), -1]))
        elif question == 13:
            c.call("Text.get_character_at_offset", T.get_character_at_offset, accessible, d.offset(n))
        elif question == 14:
            # Its start and end not far outside the text: Qt 6.4's bridge asks
            # the box of every offset from the start to the end (-1: the
            # text's end), some 50 ns each, and the window would not answer
            # for nearly two minutes with one of them at 2^31 - 1 or -2^31.
            c.call("Text.get_range_extents", T.get_range_extents, accessible, d.random.randrange(-2, n + 3),
                   d.random.randrange(-2, n + 3), d.choice(self.coords))
        elif question == 15:
            c.call("Text.get_text_attributes", T.get_text_attributes, accessible, d.offset(n))
        else:
            c.call("Text.get_default_attributes", T.get_default_attributes, accessible)

    def value(self, accessible):
        V, d, c = self.Atspi.Value, self.draw, self.calls
        question = d.random.randrange(5)
        if question == 0:
            c.call("Value.get_current_value", V.get_current_value, accessible)
        elif question == 1:
            c.call("Value.get_minimum_value", V.get_minimum_value, accessible)
        elif question == 2:
            c.call("Value.get_maximum_value", V.get_maximum_value, accessible)
        elif question == 3:
            c.call("Value.get_minimum_increment", V.get_minimum_increment, accessible)
        else:
            c.call("Value.set_current_value", V.set_current_value, accessible,
                   d.choice([-1e300, -1.0, 0.0, 0.5, 1e9, float("nan"), float("inf")]))

    def sweep_value(self, accessible):
        V, c = self.Atspi.Value, self.calls
        for name in ("get_current_value", "get_minimum_value", "get_maximum_value", "get_minimum_increment"):
            c.call(f"Value.{name}", getattr(V, name), accessible)
        for value in (-1e300, -1.0, 0.0, 50.0, 1e300, float("nan"), float("inf")):
            c.call("Value.set_current_value", V.set_current_value, accessible, value)

    def action(self, accessible):
        A, d, c = self.Atspi.Action, self.draw, self.calls
        count = c.call("Action.get_n_actions", A.get_n_actions, accessible)
        count = count if isinstance(count, int) and count >= 0 else 0
        index = d.index(count)
        question = d.random.randrange(4)
        if question == 0:
            c.call("Action.get_action_name", A.get_action_name, accessible, index)
        elif question == 1:
            c.call("Action.get_action_description", A.get_action_description, accessible, index)
        elif question == 2:
            c.call("Action.get_key_binding", A.get_key_binding, accessible, index)
        else:
            if 0 <= index < count and not self.may_act(accessible):
                index = count + d.random.randrange(2)  # outside its actions only
            c.call("Action.do_action", A.do_action, accessible, index)

    def component(self, accessible):
        C, d, c = self.Atspi.Component, self.draw, self.calls
        question = d.random.randrange(6)
        if question == 0:
            c.call("Component.get_extents", C.get_extents, accessible, d.choice(self.coords))
        elif question == 1:
            c.call("Component.contains", C.contains, accessible, *d.point(self.box(accessible)),
                   d.choice(self.coords))
        elif question == 2:
            c.call("Component.get_accessible_at_point", C.get_accessible_at_point, accessible,
                   *d.point(self.box(accessible)), d.choice(self.coords))
        elif question == 3:
            c.call("Component.grab_focus", C.grab_focus, accessible)
        elif question == 4:
            c.call("Component.get_layer", C.get_layer, accessible)
        else:
            c.call("Component.get_mdi_z_order", C.get_mdi_z_order, accessible)

    def children(self, accessible):
        """Child access by index, inside and outside the list, and the other
        questions of the Accessible interface, straight to the program."""
        d, c = self.draw, self.calls
        GLib = self.calls.GLib
        count = self.child_count(accessible)
        count = count[0] if isinstance(count, tuple) and isinstance(count[0], int) else 0
        question = d.random.randrange(6)
        if question == 0:
            index = d.index(count)
            self.ask(accessible, "GetChildAtIndex", GLib.Variant("(i)", (index,)))
        elif question == 1:
            c.call("Accessible.get_child_at_index", self.Atspi.Accessible.get_child_at_index, accessible,
                   d.index(count))
        elif question == 2:
            self.ask(accessible, "GetChildren")
        elif question == 3:
            self.ask(accessible, "GetIndexInParent")
        elif question == 4:
            self.ask(accessible, "GetRelationSet")
        else:
            self.ask(accessible, "GetState")
            self.ask(accessible, "GetAttributes")

    def sweep_children(self, accessible):
        GLib = self.calls.GLib
        count = self.child_count(accessible)
        count = count[0] if isinstance(count, tuple) and isinstance(count[0], int) else 0
        for index in (-2 ** 31, -2, -1, *range(count), count, count + 1, count + 100, 2 ** 31 - 1):
            self.ask(accessible, "GetChildAtIndex", GLib.Variant("(i)", (index,)))

    def ask(self, accessible, member, parameters=None):
        """A method of the Accessible interface, straight to the program."""
        extra = () if parameters is None else (parameters,)
        return self.calls.call(f"Accessible.{member}",
                               lambda target, *p: self.bus.send(target, "Accessible", member, *p), accessible, *extra)

    def child_count(self, accessible):
        return self.calls.call("Accessible.ChildCount", lambda target: self.bus.property(target, "Accessible",
                                                                                         "ChildCount"), accessible)

    def box(self, accessible):
        extents = self.calls.call("Component.get_extents", self.Atspi.Component.get_extents, accessible,
                                  self.Atspi.CoordType.SCREEN)
        if extents is None:
            return 0, 0, 100, 100
        return extents.x, extents.y, extents.width, extents.height


def interfaces(accessible):
    try:
        return set(accessible.get_interfaces())
    except Exception:
        return set()


def fuzz_round(what, objects, questions, draw, app):
    """The fixed sweeps over every object, then the drawn calls; the program
    must still run afterwards."""
    step(f"{what}: {len(objects)} objects, the sweeps over every child list, value and text")
    offered = {id(a): interfaces(a) for a in objects}
    for accessible in objects:
        questions.calls.label(accessible)
    for accessible in objects:
        questions.sweep_children(accessible)
        if "Value" in offered[id(accessible)]:
            questions.sweep_value(accessible)
    for accessible in objects:
        if "Text" in offered[id(accessible)]:
            questions.sweep_text(accessible)
    step(f"{what}: {DRAWN_CALLS[what]} drawn questions")
    kinds = {"Text": questions.text, "Value": questions.value, "Action": questions.action,
             "Component": questions.component}
    for _ in range(DRAWN_CALLS[what]):
        accessible = draw.choice(objects)
        asked = [kinds[name] for name in sorted(offered[id(accessible)]) if name in kinds] + [questions.children]
        draw.choice(asked)(accessible)
        session.remaining()
    session.pump()
    if not app.running():
        raise Failure(f"the program ended during the {what} round, after {questions.calls.count} calls")
    if WATCH_REPORT in app.output():
        raise Failure(f"the program's watch told of a call that lasted 5 s during the {what} round: "
                      f"{app.output().strip()}")


def main():
    if len(sys.argv) != 2:
        print("usage: accessibility_fuzz_e2e.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    if os.path.basename(program) != PROGRAM_NAME:
        raise Failure(f"the program must be a file named {PROGRAM_NAME}, for the error box's caption")
    session.begin("accessibility-fuzz-e2e", tools=("Xvfb", "xdotool", "xclip", "dbus-daemon"))
    pyatspi = session.start_desktop(1920, 1080)
    from gi.repository import Atspi, Gio, GLib
    Atspi.set_timeout(TIMEOUT_MS, TIMEOUT_MS)
    # The questions by boundary and the action names are deprecated, not gone:
    # screen readers still ask them.
    warnings.filterwarnings("ignore", category=DeprecationWarning)

    step("starting the program with the accessibility bridge on")
    app = session.start_window(pyatspi, program)
    layout = app.layout
    berechnen = {layout.control("Berechnen", panel).path for panel in session.PANELS}

    calls = Calls(Atspi, GLib, app)
    draw = Draw(SEED)
    bus = Bus(Gio, GLib, app.pid)
    calls.probe = lambda: bus.send(layout.application, "Accessible", "GetState")

    def boxes():
        return session.visible_windows_named(BOX_TITLE)

    # --- the error box ------------------------------------------------------------
    step("Enter on Berechnen with the text n opens the error box")
    until("the focus on Berechnen at start", 10,
          lambda: layout.control("Berechnen", session.PANELS[0]).getState().contains(pyatspi.STATE_FOCUSED))
    xdotool("key", "Return")
    session.wait_for_box("Enter with the text n", boxes)
    alert = until("the error box on the accessibility bus", 10, layout.alerts)[0]
    in_box = [alert, *descendants(alert)]
    fuzz_round("box", in_box, Questions(Atspi, calls, bus, draw, lambda a: False), draw, app)
    if len(boxes()) != 1:
        raise Failure(f"{len(boxes())} error boxes are open after the box round, expected the one")
    xdotool("key", "Return")
    until("the error box to close after Enter", 10, lambda: not boxes())
    print(f"calls so far {calls.count}", flush=True)

    # --- the window -----------------------------------------------------------------
    step("n = 1, m = 1, x = 10: a press of Berechnen computes at once")
    for name, text in (("n", "1"), ("m", "1"), ("x", "10")):
        app.places.select_all_and_type(name, text)
        until(f"the field {name} to show {text}", 10, lambda: text_of(layout.control(name)) == text)
    objects = [layout.application, *children_of(layout.application)]
    objects += [a for a in descendants(layout.frame)]
    fuzz_round("window", objects, Questions(Atspi, calls, bus, draw, lambda a: a.path in berechnen), draw, app)
    if boxes():
        raise Failure("an error box is open after the window round")

    # --- during a calculation -------------------------------------------------------------
    step("x = 60 and Berechnen: Q(60) runs, with its progress band")
    app.places.select_all_and_type("x", "60")
    until("the field x to show 60", 10, lambda: text_of(layout.control("x")) == "60")
    app.places.click("Berechnen", session.PANELS[1])
    until("Q(60) to run with its progress band", 15, lambda: app.calculation_running() and layout.progress_bars())
    objects = [layout.application, *children_of(layout.application), *descendants(layout.frame)]
    # Nothing is pressed: a press during a calculation starts nothing, which
    # the test of a screen reader's actions during a calculation checks.
    fuzz_round("calculation", objects, Questions(Atspi, calls, bus, draw, lambda a: False), draw, app)
    if "Value" not in calls.by_interface:
        raise Failure("no object offered a value during the calculation: the progress band was not asked")
    xdotool("key", "Escape")
    until("the progress band gone after Escape", 10, lambda: not layout.progress_bars())
    if boxes():
        raise Failure("an error box is open after the calculation round")
    for name, (count, message) in sorted(calls.error_samples.items(), key=lambda item: -item[1][0]):
        print(f"    {count} x {name}: {message}")
    print(f"calls {calls.count} ({', '.join(f'{k} {v}' for k, v in sorted(calls.by_interface.items()))}), "
          f"of them {calls.errors} answered with an error; the slowest answer "
          f"{calls.slowest[0] * 1000:.0f} ms: {calls.slowest[1]}", flush=True)

    # --- the window still works ---------------------------------------------------------
    step("a click on Berechnen with n = 2 and m = 3 shows 9")
    result = layout.control("Ergebnis A(n, m)")
    for name, text in (("n", "2"), ("m", "3")):
        app.places.select_all_and_type(name, text)
        until(f"the field {name} to show {text}", 10, lambda: text_of(layout.control(name)) == text)
    if text_of(result) == "9":
        raise Failure("the result field reads 9 before the click")
    app.places.click("Berechnen", session.PANELS[0])
    app.places.expect("the result after the click", "Ergebnis A(n, m)", "9", boxes=boxes, fail_on_box=True)
    if not app.running():
        raise Failure("the program ended after the click")
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
