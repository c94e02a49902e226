"""The program on a Wayland desktop (Weston, headless): as a native Wayland client when
there is no X server, and as an X11 client when XWayland is there too.

A headless Weston has no pointer or keyboard, so everything is clicked through AT-SPI
actions; windows are found in screenshots by colours that only the program shows,
because a Wayland client cannot learn where the compositor put it.
"""

import subprocess

import pytest

import accessibility
import screenshots
import sound
import weston
from harness import form_settings, wait_until

CAPTION = "Wayland menu"
LATEST_WINDOW = 15.0
LATEST_SOUND = 10.0
# The page's background, found nowhere on Weston's own desktop.
PAGE_COLOUR = (32, 160, 96)
# The splash picture's colour, as far from the page's as from the desktop's.
SPLASH_COLOUR = (255, 0, 255)
# JPEG and blending move colours a little.
COLOUR_TOLERANCE = 24

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Wayland start</title>
<style>html, body {{ margin: 0; height: 100%; background: rgb{colour}; }}</style></head>
<body><h1>Wayland start</h1><p><a href="https://example.invalid/wayland">The maker</a></p></body></html>
"""


def settings(**keys):
    return form_settings(**{"Caption": CAPTION, **keys})


def count_colour(image, colour, step=2):
    """How many pixels of `image` lie close to `colour`, sampling every `step`-th row and column."""
    return sum(step * step for y in range(0, image.height, step) for x in range(0, image.width, step)
               if screenshots.close_to(image.pixel(x, y), colour, COLOUR_TOLERANCE))


def shows(shell, work_folder, colour, name):
    return count_colour(shell.screenshot(work_folder / f"{name}.png"), colour)


def wait_painted(app, shell, work_folder, minimum=100_000):
    seen = {}

    def painted():
        seen["pixels"] = shows(shell, work_folder, PAGE_COLOUR, "page")
        return seen["pixels"] >= minimum
    wait_until(painted, LATEST_WINDOW, "the page painted on the screen", abort=app.exit_reason,
               describe=lambda: f"{seen.get('pixels')} pixels of the page's colour")


def close_with_title_button(app):
    """Closes the program with its own title bar's Close button; it must end with exit code 0."""
    app.click("Close", timeout=LATEST_WINDOW)
    app.expect_clean_exit()


def start_with_page(menu, **keys):
    menu.write("qvz.htm", PAGE.format(colour=PAGE_COLOUR))
    menu.write("autorun.inf", settings(**keys))
    return menu.start()


def on_weston(menu, child_env, westons, xwayland):
    reason = weston.unavailable_reason(xwayland)
    if reason:
        pytest.skip(reason)
    shell = westons.get(xwayland=xwayland)
    shell.program_env(child_env)
    menu.desktop = shell
    return shell


@pytest.fixture
def wayland(menu, child_env, westons):
    """Weston alone: the program gets WAYLAND_DISPLAY and no DISPLAY."""
    return on_weston(menu, child_env, westons, xwayland=False)


@pytest.fixture
def xwayland(menu, child_env, westons):
    """Weston with XWayland: the program gets both WAYLAND_DISPLAY and DISPLAY."""
    return on_weston(menu, child_env, westons, xwayland=True)


# --- native Wayland ------------------------------------------------------------------

def test_native_window_is_titled_paints_and_hands_links_to_the_desktop(menu, wayland, spy_desktop, work_folder):
    app = start_with_page(menu)
    wait_until(lambda: CAPTION in app.frame_names(), LATEST_WINDOW, f"a frame named {CAPTION!r}",
               abort=app.exit_reason, describe=app.frame_names)
    wait_painted(app, wayland, work_folder)
    link = app.wait_accessible(accessibility.LINK, "The maker", LATEST_WINDOW)
    actions = accessibility.actions(link)
    assert actions and accessibility.do_action(link, actions[0]), f"link actions {actions}"
    spy_desktop.wait_opened(("browser", "https://example.invalid/wayland"), LATEST_WINDOW, abort=app.exit_reason)
    close_with_title_button(app)


def test_native_title_buttons_maximise_and_minimise(menu, wayland, work_folder):
    app = start_with_page(menu)
    wait_painted(app, wayland, work_folder)
    frame = app.wait_accessible(accessibility.FRAME, CAPTION, LATEST_WINDOW)
    app.click("Maximise")
    wait_until(lambda: (accessibility.extents(frame) or (0, 0, 0))[2] == weston.SCREEN_WIDTH, LATEST_WINDOW,
               "the window as wide as the screen", abort=app.exit_reason,
               describe=lambda: accessibility.extents(frame))
    app.click("Minimise")
    wait_until(lambda: shows(wayland, work_folder, PAGE_COLOUR, "minimised") == 0, LATEST_WINDOW,
               "the window gone from the screen", abort=app.exit_reason)
    close_with_title_button(app)


def test_native_music_is_heard(menu, sound_server, wayland, work_folder):
    sound.make_tone(menu.path, "tone.wav")
    recording = sound_server.record(work_folder / "heard.wav")
    app = start_with_page(menu, music=1, musicfile="tone.wav")
    wait_until(lambda: recording.signal().has_sound(), LATEST_SOUND, "sound in the recording",
               abort=app.exit_reason)
    recording.stop()
    close_with_title_button(app)


def test_native_splash_is_revealed_over_the_desktop_for_its_whole_duration(menu, wayland, work_folder):
    width, height = 400, 300
    subprocess.run(["convert", "-size", f"{width}x{height}", "xc:rgb({0},{1},{2})".format(*SPLASH_COLOUR),
                    "-quality", "95", str(menu.file("qvz_splash.jpg"))], check=True, capture_output=True)
    # A long wipe: a partly revealed splash is on the screen for seconds.
    app = start_with_page(menu, UseSplash=1, Effect=8, DelaySplash=8000, Sw=width, Sh=height)
    area = width * height
    seen = {"counts": []}

    def splash_pixels(name):
        count = shows(wayland, work_folder, SPLASH_COLOUR, name)
        seen["counts"].append(count)
        return count
    wait_until(lambda: splash_pixels("revealing") > 0, LATEST_WINDOW, "the first frames of the splash",
               abort=app.exit_reason, describe=lambda: seen["counts"])
    part = seen["counts"][-1]
    assert part < 0.9 * area, f"{part} of {area} pixels shown when the splash first showed"
    wait_until(lambda: splash_pixels("revealed") >= 0.95 * area, LATEST_WINDOW, "the whole splash",
               abort=app.exit_reason, describe=lambda: seen["counts"])
    counts = seen["counts"]
    assert counts == sorted(counts), f"the splash did not grow steadily: {counts}"
    wait_painted(app, wayland, work_folder)
    assert shows(wayland, work_folder, SPLASH_COLOUR, "after") == 0, "the splash stayed after the window came"
    close_with_title_button(app)


# --- XWayland ------------------------------------------------------------------------

def test_with_xwayland_the_program_is_an_x11_client(menu, xwayland, work_folder):
    app = start_with_page(menu)
    window = wait_until(lambda: next((w for w in xwayland.x.windows_of(app.pid) if w.title() == CAPTION), None),
                        LATEST_WINDOW, f"an X window titled {CAPTION!r}", abort=app.exit_reason)
    assert window.pid() == app.pid
    wait_painted(app, xwayland, work_folder)
    close_with_title_button(app)
