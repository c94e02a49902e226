"""From the splash to the main window without a bare moment, on a quiet and on a busy machine.

The splash, the page and the desktop each have a colour of their own, and the splash lies
inside the page's area of the centred window. The screen's splash area is recorded with
the X server's map and unmap events (handover.py) from before the program starts until
the page shows: every grab of that area must show the splash, the page or the one
turning into the other, never the desktop nor an undrawn page (white, or the window's
grey), and the splash leaves the screen only once the window is there.
"""

import subprocess

import pytest

import handover
from harness import form_settings, wait_until

CAPTION = "Hand-over"
SPLASH_SIZE = (400, 300)
SPLASH_COLOUR = (230, 150, 20)
PAGE_COLOUR = (0x2a, 0x6e, 0x3c)
DESKTOP_COLOUR = (190, 30, 170)
# A smooth JPEG of one colour comes back within a few steps of it.
TOLERANCE = 14
LATEST_PAGE = 20.0
# What may lie between the splash's unmap and the window's map, in the X server's
# order: none, or the one frame a window manager may take (at 60 frames a second).
ONE_FRAME = 1 / 60

PAGE = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{CAPTION}</title>
<style>html, body {{ margin: 0; height: 100%; background: rgb{PAGE_COLOUR}; }}</style></head>
<body><h1>Menu</h1></body></html>
"""


@pytest.fixture(scope="module")
def coloured_desktop(desktop):
    handover.set_desktop_colour(desktop.display, DESKTOP_COLOUR)
    yield desktop
    handover.set_desktop_colour(desktop.display, (0, 0, 0))


def splash_rect(desktop):
    width, height = desktop.x.screen_size()
    return ((width - SPLASH_SIZE[0]) // 2, (height - SPLASH_SIZE[1]) // 2, *SPLASH_SIZE)


def write_menu(menu):
    menu.write("qvz.htm", PAGE)
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=0, Sw=SPLASH_SIZE[0], Sh=SPLASH_SIZE[1],
                                            Caption=CAPTION))
    subprocess.run(["convert", "-size", "{}x{}".format(*SPLASH_SIZE), "xc:rgb({},{},{})".format(*SPLASH_COLOUR),
                    "-quality", "100", str(menu.file("qvz_splash.jpg"))], check=True, capture_output=True,
                   timeout=30)


def kind_of(recording, grab):
    """"splash", "page", "splash-and-page" or what else the grab shows (the first stray colour)."""
    seen = set()
    for colour in recording.samples(grab):
        if handover.close_to(colour, SPLASH_COLOUR, TOLERANCE):
            seen.add("splash")
        elif handover.close_to(colour, PAGE_COLOUR, TOLERANCE):
            seen.add("page")
        elif handover.close_to(colour, DESKTOP_COLOUR, TOLERANCE):
            return "desktop"
        else:
            return f"stray colour {colour}"
    return "-and-".join(sorted(seen, key=["splash", "page"].index))


def record_hand_over(menu, desktop):
    """Starts the program and records until its page shows and its splash has gone."""
    recorder = handover.HandOverRecorder(desktop.display, splash_rect(desktop), CAPTION).start()
    try:
        app = menu.start()

        def done(recording):
            return (recording.first("unmap", "splash") is not None and recording.grabs
                    and kind_of(recording, recording.grabs[-1]) == "page")
        wait_until(lambda: recorder.seen(done), LATEST_PAGE, "the page alone in the splash's place",
                   abort=app.exit_reason)
    finally:
        recording = recorder.stop()
    return app, recording


def report(recording, label):
    """The timings of one hand-over, in milliseconds from the window's map, printed for the log."""
    mapped = recording.first("map", "window")
    unmapped = recording.first("unmap", "splash")
    kinds = [kind_of(recording, grab) for grab in recording.grabs]
    page_at = next(grab.at for grab, kind in zip(recording.grabs, kinds) if kind == "page")
    figures = {
        "splash unmap": (unmapped.at - mapped.at) * 1000,
        "page whole": (page_at - mapped.at) * 1000,
    }
    print(f"{label}: " + ", ".join(f"{name} {value:+.0f} ms" for name, value in figures.items())
          + f" after the window's map; {len(recording.grabs)} grabs")
    return figures


def timeline(recording, kinds, since):
    """What the grabs showed, run by run, with the changes between: for failure reports."""
    events = []
    for change in recording.changes:
        events.append((change.grabs_before, -1, f"{change.kind} {change.role}"))
    previous = None
    for index, kind in enumerate(kinds):
        if kind != previous:
            events.append((index, 0, f"{kind} from {(recording.grabs[index].at - since) * 1000:+.0f} ms"))
            previous = kind
    return "; ".join(text for _index, _order, text in sorted(events))


@pytest.mark.parametrize("load", [0, 2], ids=["quiet", "two-busy-cores"])
def test_the_splash_hands_over_to_the_drawn_page_without_a_bare_frame(coloured_desktop, menu, load):
    write_menu(menu)
    with handover.BusyLoops(load):
        app, recording = record_hand_over(menu, coloured_desktop)
    mapped = recording.first("map", "window")
    unmapped = recording.first("unmap", "splash")
    assert mapped is not None, f"no map of the main window in {recording.changes}"
    kinds = [kind_of(recording, grab) for grab in recording.grabs]
    seen = timeline(recording, kinds, mapped.at)
    report(recording, f"load {load}")

    # The splash leaves the screen only once the window is on it (in the server's order),
    # or at most one frame before.
    unmapped_first = recording.changes.index(unmapped) < recording.changes.index(mapped)
    early = mapped.at - unmapped.at
    assert not (unmapped_first and early > ONE_FRAME), (
        f"the splash was unmapped {early * 1000:.0f} ms before the window was mapped: {seen}")

    # From the first grab that shows the splash whole to the first that shows the page
    # whole, nothing else is seen.
    assert "splash" in kinds, f"the splash was never seen whole: {seen}"
    first = kinds.index("splash")
    last = kinds.index("page", first)
    strays = [kind for kind in kinds[first:last] if kind not in ("splash", "splash-and-page")]
    assert not strays, f"between the splash and the page the screen showed {sorted(set(strays))}: {seen}"
    window = app.wait_window(5.0, title=CAPTION)
    app.close_and_expect_clean_exit(window)
