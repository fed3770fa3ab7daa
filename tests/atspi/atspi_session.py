"""The program under Xvfb with its accessibility bridge on, read through AT-SPI as a screen
reader reads it. Runs inside a private session bus (dbus-run-session), where the AT-SPI bus
and its registry are started on demand."""

import os
import shutil
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import GLib


class Failure(Exception):
    pass


def pump(seconds, until=None):
    """Runs the GLib loop that delivers AT-SPI events, for seconds or until until() holds."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        if until is not None and until():
            return True
        time.sleep(0.02)
    return until() if until is not None else True


def states(obj):
    return sorted(pyatspi.stateToString(s) for s in obj.getState().getStates())


def value_of(obj):
    try:
        return obj.queryValue().currentValue
    except NotImplementedError:
        return None


def describe(obj):
    line = "%s %r" % (obj.getRoleName(), obj.name)
    if obj.description:
        line += " description=%r" % obj.description
    line += " states=[%s]" % ", ".join(states(obj))
    value = value_of(obj)
    if value is not None:
        line += " value=%g" % value
    return line


def tree(obj, depth=0):
    lines = ["  " * depth + describe(obj)]
    for child in obj:
        if child is not None:
            lines += tree(child, depth + 1)
    return lines


def descendants(obj):
    for child in obj:
        if child is None:
            continue
        yield child
        yield from descendants(child)


# Role names that at-spi2-core renamed: "push button" is "button" from 2.50 on (Debian 13).
ROLE_NAMES = {"push button": {"push button", "button"}}


def has_role(obj, role):
    return obj.getRoleName() in ROLE_NAMES.get(role, {role})


def find(root, role=None, name=None, contains=None):
    for obj in descendants(root):
        if role is not None and not has_role(obj, role):
            continue
        if name is not None and obj.name != name:
            continue
        if contains is not None and contains not in obj.name:
            continue
        return obj
    return None


def do_action(obj, action):
    actions = obj.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if action not in names:
        raise Failure("%s has no action %r, only %r" % (describe(obj), action, names))
    actions.doAction(names.index(action))


class Events:
    """AT-SPI events as a screen reader receives them."""

    KINDS = [
        "object:announcement",
        "object:property-change:accessible-name",
        "object:property-change:accessible-description",
        "object:state-changed:checked",
        "object:value-changed",
    ]

    def __init__(self):
        self.seen = []
        for kind in self.KINDS:
            pyatspi.Registry.registerEventListener(self._on_event, kind)

    def _on_event(self, event):
        try:
            source = "%s %r" % (event.source.getRoleName(), event.source.name)
        except Exception:  # the source may be gone already
            source = "(gone)"
        data = event.any_data
        if hasattr(data, "getRoleName"):
            data = "%s %r" % (data.getRoleName(), data.name)
        self.seen.append(
            {"type": event.type, "source": source, "detail1": event.detail1, "data": data})

    def lines(self):
        return ["%s from %s detail1=%s data=%r" % (e["type"], e["source"], e["detail1"], e["data"])
                for e in self.seen]

    def clear(self):
        self.seen = []


class ProgramUnderXvfb:
    def __init__(self, program, args, xvfb_screen="1280x1024x24"):
        self.program = os.path.abspath(program)
        self.args = args
        self.xvfb_screen = xvfb_screen
        self.xvfb = None
        self.process = None
        self.display = None
        self.folder = tempfile.mkdtemp(prefix="lumarek-atspi-")

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.xvfb_screen,
             "-nolisten", "tcp"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as displays:
            self.display = ":" + displays.readline().strip()
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", HOME=self.folder)
        env.pop("WAYLAND_DISPLAY", None)
        # The log and data files go to the current directory: a folder of the run's own.
        try:
            self.process = subprocess.Popen([self.program] + self.args, env=env, cwd=self.folder)
        except OSError:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in (self.process, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def application(self, name="lumarek", seconds=30):
        found = []

        def look():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == name:
                    found.append(app)
                    return True
            return False

        if not pump(seconds, look):
            raise Failure("the program %r never appeared on the AT-SPI bus" % name)
        return found[0]

    def window_names(self):
        """The captions of the program's X windows, as the window manager would show them."""
        out = subprocess.run(["xwininfo", "-display", self.display, "-root", "-tree"],
                             capture_output=True, text=True, check=True).stdout
        names = []
        for line in out.splitlines():
            start = line.find('"')
            end = line.find('"', start + 1)
            if start >= 0 and end > start:
                names.append(line[start + 1:end])
        return names
