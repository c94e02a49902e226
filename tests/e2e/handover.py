"""The hand-over from the splash to the main window as the X server sees it.

A recorder of its own connection to the X server watches the root window's children
(the window manager's frames, and windows it does not manage) being mapped and
unmapped, and grabs one rectangle of the screen over and over meanwhile. The X server
sends its events and its replies on one connection in the order it handled them, so
each event falls between two grabs exactly: the recording says what the screen showed
before and after the splash went and the window came, whatever the timing of the test.

Used by test_hand_over.py and by bench/hand_over_bench.py.
"""

import subprocess
import threading
import time
from dataclasses import dataclass, field

from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib import error as xerror

# Between two grabs; a grab of a few hundred thousand pixels itself takes a few ms.
GRAB_INTERVAL = 0.004
# Every this many pixels of every this many rows are looked at.
SAMPLE_STEP = 6


@dataclass
class Change:
    at: float  # time.monotonic() when the recorder read it
    kind: str  # "map" or "unmap"
    role: str  # "splash", "window" or "other"
    window: int
    grabs_before: int  # how many grabs the X server made before it


@dataclass
class Grab:
    at: float
    pixels: bytes  # 32 bits a pixel, blue, green, red, unused; rows without padding


@dataclass
class Recording:
    rect: tuple  # x, y, width, height on the screen
    started: float
    changes: list = field(default_factory=list)
    grabs: list = field(default_factory=list)

    def first(self, kind, role):
        return next((change for change in self.changes if change.kind == kind and change.role == role), None)

    def samples(self, grab):
        """The sampled pixels of a grab as (r, g, b)."""
        _x, _y, width, height = self.rect
        data = grab.pixels
        for row in range(0, height, SAMPLE_STEP):
            for column in range(0, width, SAMPLE_STEP):
                offset = (row * width + column) * 4
                yield (data[offset + 2], data[offset + 1], data[offset])


def close_to(colour, expected, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class HandOverRecorder:
    """Records the screen's `rect` and the maps and unmaps of top-level windows until stopped.

    `caption` names the main window (its title); the splash is the window of type splash.
    """

    def __init__(self, display_name, rect, caption):
        self.caption = caption
        self.recording = Recording(rect=tuple(rect), started=time.monotonic())
        self._display = xdisplay.Display(display_name)
        self._root = self._display.screen().root
        self._root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self._display.sync()
        self._atoms = {name: self._display.intern_atom(name) for name in (
            "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_NAME", "UTF8_STRING")}
        self._roles = {}
        self._stop = threading.Event()
        self._failure = None
        self._thread = threading.Thread(target=self._run, name="hand-over recorder", daemon=True)

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(10.0)
        self._display.close()
        if self._failure is not None:
            raise self._failure
        return self.recording

    def seen(self, predicate):
        """True once `predicate(recording)` holds; for waits while the recorder runs."""
        return predicate(self.recording)

    # --- the recorder's thread -------------------------------------------------------

    def _run(self):
        try:
            x, y, width, height = self.recording.rect
            while not self._stop.is_set():
                image = self._root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff)
                # Every event read so far came before the grab's reply; python-xlib may
                # have read a few that came after it as well, which their sequence
                # numbers tell apart: an event carries the number of the last request
                # the server had handled when it sent it.
                grab_serial = image._serial
                self._take_events(before=grab_serial)
                self.recording.grabs.append(Grab(time.monotonic(), bytes(image.data)))
                self._take_events(before=None)
                time.sleep(GRAB_INTERVAL)
        except Exception as failure:  # reported by stop()
            self._failure = failure

    def _take_events(self, before):
        queue = self._display.display.event_queue
        while queue:
            event = queue[0]
            if before is not None and not _earlier(event.sequence_number, before):
                return
            queue.pop(0)
            self._note(event)
        if before is None:
            while self._display.pending_events():
                self._note(self._display.next_event())

    def _note(self, event):
        kind = {X.MapNotify: "map", X.UnmapNotify: "unmap"}.get(event.type)
        if kind is None:
            return
        window = event.window.id
        role = self._role_of(event.window)
        grabs = len(self.recording.grabs)
        self.recording.changes.append(Change(time.monotonic(), kind, role, window, grabs))

    def _role_of(self, window):
        if window.id in self._roles:
            return self._roles[window.id]
        role = "other"
        try:
            client = self._client_of(window)
            if client is not None:
                types = client.get_full_property(self._atoms["_NET_WM_WINDOW_TYPE"], Xatom.ATOM)
                name = client.get_full_property(self._atoms["_NET_WM_NAME"], self._atoms["UTF8_STRING"])
                if types is not None and self._atoms["_NET_WM_WINDOW_TYPE_SPLASH"] in types.value:
                    role = "splash"
                elif name is not None and bytes(name.value).decode("utf-8", "replace") == self.caption:
                    role = "window"
        except xerror.XError:
            return role  # gone already: asked again should it come back
        if role != "other":
            self._roles[window.id] = role
        return role

    def _client_of(self, window, depth=2):
        """`window` itself when it carries a window type or title, else the first such window
        within it (the window manager's frame holds the client)."""
        if window.get_full_property(self._atoms["_NET_WM_WINDOW_TYPE"], Xatom.ATOM) is not None:
            return window
        if window.get_full_property(self._atoms["_NET_WM_NAME"], self._atoms["UTF8_STRING"]) is not None:
            return window
        if depth == 0:
            return None
        for child in window.query_tree().children:
            found = self._client_of(child, depth - 1)
            if found is not None:
                return found
        return None


def _earlier(event_serial, request_serial):
    """Whether an event numbered `event_serial` was sent before request `request_serial` was
    handled; both count modulo 2^16."""
    return 0 < (request_serial - event_serial) % 65536 < 32768


def set_desktop_colour(display_name, colour):
    """Paints the root window (the bare desktop) in one colour."""
    connection = xdisplay.Display(display_name)
    try:
        root = connection.screen().root
        red, green, blue = colour
        root.change_attributes(background_pixel=(red << 16) | (green << 8) | blue)
        root.clear_area(0, 0, 0, 0)
        connection.sync()
    finally:
        connection.close()


class BusyLoops:
    """Keeps `count` cores busy (one shell loop each) while it is open."""

    def __init__(self, count):
        self.count = count
        self._processes = []

    def __enter__(self):
        for _ in range(self.count):
            self._processes.append(subprocess.Popen(["sh", "-c", "while :; do :; done"]))
        return self

    def __exit__(self, *exc):
        for process in self._processes:
            process.kill()
        for process in self._processes:
            process.wait()
        self._processes.clear()
