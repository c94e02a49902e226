"""Weston's headless desktop, for running the program as a Wayland client.

Weston (headless backend, software rendering) is the only display server here: a
program started with `program_env` gets WAYLAND_DISPLAY and no DISPLAY, as on a
Wayland desktop without X. With `xwayland=True` Weston also runs an X server
(XWayland) and the program gets both, as on GNOME or KDE Plasma today.

Weston borrows the session desktop's buses (D-Bus, AT-SPI), which do not depend on
any display, so the program is read and driven through the accessibility tree as
under X11. Its socket lives in the session's private runtime folder under a name of
its own, so the session's teardown also finds anything left behind.

Screenshots come from weston-screenshooter, which Weston allows only with --debug.
A headless Weston has no input devices: tests click through AT-SPI actions, never
with a pointer.
"""

import itertools
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import harness
import screenshots
from desktop import START_TIMEOUT, _tail
from xwindows import XServer

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024

_numbers = itertools.count(1)


def unavailable_reason(xwayland=False):
    """Why this machine cannot run the desktop (a sentence), or None when it can."""
    if shutil.which("weston") is None or shutil.which("weston-screenshooter") is None:
        return "Weston is not installed (Debian package weston)"
    if xwayland and shutil.which("Xwayland") is None:
        return "XWayland is not installed (Debian package xwayland)"
    return None


class WestonDesktop:
    """Offers what harness.Menu and harness.App use of a desktop: `a11y` (the session's),
    `env` and `screenshot`; `x` is the XWayland server when there is one, else None."""

    def __init__(self, session, *, xwayland=False):
        self.session = session
        self.xwayland = xwayland
        self.a11y = session.a11y
        self.root = Path(tempfile.mkdtemp(prefix="weston-", dir=session.root))
        self.logs = self.root / "logs"
        self.logs.mkdir()
        self.socket = f"qvz-weston-{next(_numbers)}"
        self.display = None
        self.x = None
        self.env = {name: value for name, value in session.env.items() if name not in ("DISPLAY", "XAUTHORITY")}
        self.env["WAYLAND_DISPLAY"] = self.socket
        self._process = None

    def start(self):
        argv = ["weston", "--backend=headless-backend.so", f"--socket={self.socket}", "--idle-time=0",
                "--use-pixman", "--debug", f"--width={SCREEN_WIDTH}", f"--height={SCREEN_HEIGHT}",
                f"--log={self.logs / 'weston.log'}"]
        if self.xwayland:
            argv.append("--xwayland")
        self._process = harness.spawn(argv, env=self.env, cwd=self.root, log_stem=self.logs / "weston")
        try:
            socket = Path(self.env["XDG_RUNTIME_DIR"]) / self.socket
            harness.wait_until(socket.exists, START_TIMEOUT, f"Weston's socket {socket}", abort=self._abort_reason)
            # The desktop is ready once it can take a picture of itself.
            harness.wait_until(self._can_screenshot, START_TIMEOUT, "Weston to take a screenshot",
                               abort=self._abort_reason)
            if self.xwayland:
                self.display = harness.wait_until(self._x_display, START_TIMEOUT, "Weston's X server",
                                                  abort=self._abort_reason)
                self.env["DISPLAY"] = self.display
                self.x = XServer(self.env)
                harness.wait_until(self.x.answers, START_TIMEOUT, f"XWayland {self.display} to answer",
                                   abort=self._abort_reason)
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        harness.stop_group(self._process)
        self._process = None

    def program_env(self, env):
        """Points an environment of the session desktop at this desktop instead, in place."""
        for name in ("DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        env["WAYLAND_DISPLAY"] = self.socket
        if self.display is not None:
            env["DISPLAY"] = self.display
        return env

    def screenshot(self, path, window=None):
        """Saves the whole screen as PNG and returns it as a screenshots.Image."""
        if window is not None:
            raise ValueError("Weston takes pictures of the whole screen only")
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        folder = Path(tempfile.mkdtemp(dir=self.root))
        try:
            subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, check=True,
                           capture_output=True, timeout=30)
            shot = next(folder.glob("*.png"))
            shutil.move(shot, path)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        return screenshots.Image.load(path)

    def _can_screenshot(self):
        try:
            self.screenshot(self.root / "ready.png")
            return True
        except (subprocess.CalledProcessError, StopIteration):
            return False

    def _x_display(self):
        match = re.search(r"xserver listening on display (:\d+)", _tail(self.logs / "weston.log", 100000))
        return match.group(1) if match else None

    def _abort_reason(self):
        code = self._process.poll() if self._process else None
        if code is not None:
            return f"weston exited with {code}: {_tail(self.logs / 'weston.log')!r}"
        return None


class Westons:
    """The Weston desktops of one test session, each started on first use and kept."""

    def __init__(self, session):
        self.session = session
        self._started = {}

    def get(self, *, xwayland=False):
        if xwayland not in self._started:
            self._started[xwayland] = WestonDesktop(self.session, xwayland=xwayland).start()
        return self._started[xwayland]

    def stop(self):
        for started in self._started.values():
            started.stop()
        self._started.clear()
