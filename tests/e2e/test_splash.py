"""The splash as a user sees it: size and place, timing against the main window, the
nine reveal effects, the picture (clipped, on the button-face colour, or built in) and
the error boxes of a missing or damaged picture.

Pictures are drawn here with ImageMagick, so every expectation is about a known image.
"""

import signal
import subprocess
import time
from pathlib import Path

import pytest

import accessibility
import multihead
import screenshots
from harness import form_settings, wait_until
from screenshots import difference
from xwindows import Rect

REPOSITORY = Path(__file__).resolve().parents[2]
BUILT_IN_PICTURE = REPOSITORY / "resources" / "splash-builtin.jpg"

LATEST_SPLASH = 10.0
LATEST_WINDOW = 15.0
# Window positions may differ by a rounding pixel when centring an odd size.
TOLERANCE = 1
# The GTK theme's window background, which the splash uses as its button-face colour.
BUTTON_FACE = (246, 245, 244)
# libjpeg-turbo's message number for "Not a JPEG file" (JERR_NO_SOI).
JERR_NO_SOI = 53
# Splash pictures are large and smooth: every fifth pixel of every fifth row tells them apart.
SAMPLE_STEP = 5

EFFECTS = ["none", "Alpha", "Blocks", "Drip", "Fuse", "Inter", "Roll", "Water", "Wipe"]


# --- helpers -------------------------------------------------------------------------

def make_picture(path, width, height):
    """A busy picture: a diagonal gradient with stripes, far from black and from grey."""
    subprocess.run(["convert", "-size", f"{width}x{height}", "gradient:#ff4010-#10c0ff",
                    "-fill", "#20ff40", "-draw", f"rectangle 0,{height // 3} {width},{height // 3 + height // 8}",
                    "-fill", "#ffe020", "-draw", f"rectangle {width // 2},0 {width // 2 + width // 10},{height}",
                    "-quality", "95", str(path)], check=True, capture_output=True, timeout=30)
    return screenshots.Image.load(path)


def is_splash(window):
    return "SPLASH" in window.window_type()


def splash_of(app):
    for window in app.windows():
        if is_splash(window) and window.viewable():
            return window
    return None


def main_window_of(app):
    for window in app.windows():
        if not is_splash(window) and window.viewable() and window.title() == "QVZ":
            return window
    return None


def wait_splash(app):
    return wait_until(lambda: splash_of(app), LATEST_SPLASH, "the splash window", abort=app.exit_reason)


def wait_shows(desktop, work_folder, rect, expected, timeout, what):
    """Waits until the screen's `rect` looks like `expected`; returns the last grab."""
    seen = {}

    def matches():
        seen["shot"] = grab(desktop, work_folder, "splash", rect)
        seen["difference"] = difference(seen["shot"], expected, SAMPLE_STEP)
        return seen["difference"] < 6
    wait_until(matches, timeout, what, describe=lambda: f"mean difference {seen.get('difference')}")
    return seen["shot"]


def grab(desktop, work_folder, name, rect):
    image = desktop.screenshot(work_folder / f"{name}.png")
    return image.crop(rect.x, rect.y, rect.width, rect.height)


def close_app(app):
    app.close_and_expect_clean_exit(
        wait_until(lambda: main_window_of(app), LATEST_WINDOW, "the main window", abort=app.exit_reason))


# --- size and place --------------------------------------------------------------------

def centred_on(rect, box):
    x, y, width, height = box
    return (abs(rect.x - (x + (width - rect.width) // 2)) <= TOLERANCE
            and abs(rect.y - (y + (height - rect.height) // 2)) <= TOLERANCE)


def test_a_640_by_480_splash_is_borderless_and_centred(menu, desktop):
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=0, Sw=640, Sh=480))
    make_picture(menu.file("qvz_splash.jpg"), 700, 500)
    app = menu.start()
    splash = wait_splash(app)
    geometry = splash.geometry()
    assert (geometry.width, geometry.height) == (640, 480), splash.describe()
    assert splash.frame_extents() == (0, 0, 0, 0), splash.describe()
    assert centred_on(geometry, (0, 0, *desktop.x.screen_size())), splash.describe()
    close_app(app)


@pytest.fixture
def two_monitors(desktop, menu, child_env, work_folder):
    """Runs the program on a second X server with two monitors side by side, smaller than
    its screen: the box spanning them is (0, 0, 1200, 600).

    The session's Xvfb cannot show GTK two monitors (multihead.py says why), so this
    test gets an Xorg of its own; `menu` starts the program there and its windows are
    looked up there.

    Each monitor gives the box one edge or more (left and bottom from the left one, top
    and right from the right one), and the box's centre is neither a monitor's nor the
    screen's. A 320 x 200 splash centred on the box lies wholly on the left monitor: openbox
    pushes a splash that straddles two monitors onto one of them, which would hide where
    the program put it.
    """
    reason = multihead.unavailable_reason()
    if reason:
        pytest.skip(f"two monitors need Xorg with the dummy driver: {reason}")
    heads = multihead.TwoMonitorDesktop(desktop, work_folder / "two-monitors",
                                        [(0, 100, 800, 500), (800, 0, 400, 300)]).start()
    heads.program_env(child_env)
    menu.desktop = heads
    try:
        yield (0, 0, 1200, 600)
    finally:
        # The program goes before its X server does, so it is not killed by a lost display.
        menu.stop_all()
        heads.stop()


def test_with_two_monitors_the_splash_is_centred_on_the_box_spanning_both(menu, two_monitors):
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=0, Sw=320, Sh=200))
    app = menu.start()
    ok = app.wait_dialog(LATEST_SPLASH)  # no picture: the error box comes first
    assert ok is not None
    app.click("OK")
    splash = wait_splash(app)
    assert centred_on(splash.geometry(), two_monitors), splash.describe()
    close_app(app)


# --- timing ----------------------------------------------------------------------------

def test_main_window_maps_after_the_effect_and_the_pause_and_the_splash_goes_then(menu):
    delay = 1500
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=1, DelaySplash=delay, Sw=400, Sh=300))
    make_picture(menu.file("qvz_splash.jpg"), 400, 300)
    app = menu.start()
    wait_splash(app)
    seen = {"splash_last": None}

    def main_mapped():
        if splash_of(app) is not None:
            seen["splash_last"] = app.elapsed()
        return main_window_of(app)
    wait_until(main_mapped, LATEST_WINDOW, "the main window", abort=app.exit_reason)
    mapped_at = app.elapsed()
    assert mapped_at >= (delay + 1000) / 1000 - 0.05, f"main window mapped {mapped_at:.2f} s after start"
    # The splash stays on the screen until the main window has drawn over it
    # (test_hand_over.py follows that moment exactly); polled here, it must
    # have been seen through most of the one-second pause after the effect.
    assert seen["splash_last"] is not None and seen["splash_last"] >= (delay + 500) / 1000, (
        f"the splash was last seen {seen['splash_last']} s after start, before the pause had run")
    wait_until(lambda: splash_of(app) is None, 2.0, "the splash to be unmapped", abort=app.exit_reason)
    gone_at = app.elapsed()
    assert gone_at - mapped_at < 1.0, f"the splash stayed {gone_at - mapped_at:.2f} s after the main window"
    close_app(app)


def test_without_use_splash_no_splash_and_the_window_after_a_second(menu):
    menu.write("autorun.inf", form_settings(Effect=2, DelaySplash=3000, Sw=640, Sh=480))
    make_picture(menu.file("qvz_splash.jpg"), 640, 480)
    app = menu.start()
    saw_splash = []

    def main_mapped():
        if splash_of(app) is not None:
            saw_splash.append(app.elapsed())
        return main_window_of(app)
    wait_until(main_mapped, LATEST_WINDOW, "the main window", abort=app.exit_reason)
    assert not saw_splash
    assert 0.9 <= app.elapsed() <= 3.0, f"main window after {app.elapsed():.2f} s"
    close_app(app)


# --- effects ---------------------------------------------------------------------------

@pytest.fixture(scope="module")
def halfway_frames():
    """Half-way frames of the effects seen so far, by name, to compare across tests."""
    return {}


@pytest.mark.parametrize("effect", range(1, 9), ids=EFFECTS[1:])
def test_each_effect_reveals_the_picture_in_its_own_way(menu, desktop, work_folder, effect, halfway_frames):
    delay = 1500
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=effect, DelaySplash=delay, Sw=640, Sh=480))
    make_picture(menu.file("qvz_splash.jpg"), 640, 480)
    screen = desktop.x.screen_size()
    rect = Rect((screen[0] - 640) // 2, (screen[1] - 480) // 2, 640, 480)
    before = grab(desktop, work_folder, "desktop", rect)

    app = menu.start()
    wait_splash(app)
    shown_at = time.monotonic()
    time.sleep(max(0.0, shown_at + delay / 2000 - time.monotonic()))
    halfway = grab(desktop, work_folder, "halfway", rect)
    # The effect has ended by now, and the pause keeps the last frame on the screen.
    time.sleep(max(0.0, shown_at + delay / 1000 + 0.4 - time.monotonic()))
    final = grab(desktop, work_folder, "final", rect)
    picture = screenshots.Image.load(menu.file("qvz_splash.jpg"))

    assert difference(final, picture, SAMPLE_STEP) < 6, "the last frame is not the picture"
    assert difference(halfway, before, SAMPLE_STEP) > 8, "half-way looks like the desktop"
    assert difference(halfway, final, SAMPLE_STEP) > 8, "half-way looks like the finished splash"
    for other, frame in halfway_frames.items():
        assert difference(halfway, frame, SAMPLE_STEP) > 4, f"half-way looks like {other}'s half-way"
    halfway_frames[EFFECTS[effect]] = halfway
    close_app(app)


def test_effect_none_shows_the_picture_at_once(menu, desktop, work_folder):
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=0, DelaySplash=3000, Sw=640, Sh=480))
    picture = make_picture(menu.file("qvz_splash.jpg"), 640, 480)
    app = menu.start()
    splash = wait_splash(app)
    # A three-second effect would still be near its start by then.
    wait_shows(desktop, work_folder, splash.geometry(), picture, 1.0, "the whole picture at once")
    close_app(app)


# --- the picture -----------------------------------------------------------------------

PICTURES = {
    # name: (picture size or None for no file, window size)
    "larger-picture-clipped": ((500, 400), (300, 250)),
    "smaller-picture-on-button-face": ((120, 90), (300, 250)),
}


@pytest.mark.parametrize("picture_size, window_size", list(PICTURES.values()), ids=list(PICTURES))
def test_picture_drawn_from_the_top_left_corner_and_clipped(menu, desktop, work_folder, picture_size, window_size):
    width, height = window_size
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=0, Sw=width, Sh=height))
    picture = make_picture(menu.file("qvz_splash.jpg"), *picture_size)
    app = menu.start()
    splash = wait_splash(app)
    geometry = splash.geometry()
    shown_width, shown_height = min(width, picture.width), min(height, picture.height)
    expected = picture.crop(0, 0, shown_width, shown_height)

    # The corners are read from the very screenshot that shows the picture: a
    # later one may come after the pause, when the splash has gone.
    def showing_picture():
        whole = grab(desktop, work_folder, "splash", geometry)
        return whole if difference(whole.crop(0, 0, shown_width, shown_height), expected, SAMPLE_STEP) < 6 else None
    shot = wait_until(showing_picture, 2.0, "the picture from the top-left corner")
    for x, y in ((width - 1, height - 1), (width - 1, 0), (0, height - 1), (width - 10, height // 2)):
        if x >= picture.width or y >= picture.height:
            assert screenshots.close_to(shot.pixel(x, y), BUTTON_FACE), (x, y, shot.pixel(x, y))
    close_app(app)


def test_missing_picture_is_reported_and_the_built_in_one_shows(menu, desktop, work_folder):
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=0))
    app = menu.start()
    dialog = app.wait_dialog(LATEST_SPLASH)
    expected = f'Cannot open file "{menu.file("qvz_splash.jpg")}". No such file or directory.'
    assert expected in accessibility.texts(dialog), accessibility.dump(dialog)
    app.click("OK")
    splash = wait_splash(app)
    assert (splash.geometry().width, splash.geometry().height) == (300, 250)
    built_in = screenshots.Image.load(BUILT_IN_PICTURE)
    wait_shows(desktop, work_folder, splash.geometry(), built_in.crop(0, 0, 300, 250), 2.0,
               "the built-in picture, clipped")
    close_app(app)


def test_damaged_picture_is_reported_and_start_up_goes_on(menu):
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=0))
    menu.write("qvz_splash.jpg", b"\x89PNG\r\n\x1a\n not a picture at all")
    app = menu.start()
    dialog = app.wait_dialog(LATEST_SPLASH)
    assert f"JPEG error #{JERR_NO_SOI}." in accessibility.texts(dialog), accessibility.dump(dialog)
    app.click("OK")
    wait_splash(app)
    close_app(app)


def test_the_reveal_starts_from_the_desktop_without_the_closed_error_box(menu, desktop, work_folder):
    # A minute-long blend: for the first seconds the splash shows what it captured behind
    # it, almost unchanged, and the error box (centred like the splash) lay inside it.
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=1, DelaySplash=60000, Sw=640, Sh=480))
    screen = desktop.x.screen_size()
    rect = Rect((screen[0] - 640) // 2, (screen[1] - 480) // 2, 640, 480)
    before = grab(desktop, work_folder, "desktop", rect)
    app = menu.start()
    dialog = app.wait_dialog(LATEST_SPLASH)
    assert "Cannot open file" in " ".join(accessibility.texts(dialog)), accessibility.dump(dialog)
    app.click("OK")
    wait_splash(app)
    first_frames = grab(desktop, work_folder, "first-frames", rect)
    app.kill()
    assert difference(first_frames, before, SAMPLE_STEP) < 6, "the first frames do not blend from the desktop alone"


# --- ending it during the reveal ----------------------------------------------------------

@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP], ids=lambda n: n.name)
def test_a_terminating_signal_ends_the_program_within_a_second_during_the_longest_reveal(
        menu, child_env, number):
    # The largest DelaySplash: the reveal is bounded to a minute, and the signal must not
    # wait for it, nor for the main loop it holds.
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=1, DelaySplash=2147483647, Sw=400, Sh=300))
    make_picture(menu.file("qvz_splash.jpg"), 400, 300)
    runtime = Path(child_env["XDG_RUNTIME_DIR"])
    app = menu.start()
    wait_splash(app)
    private = [path for path in runtime.iterdir() if path.name.startswith(f"qvzmenu-{app.pid}-")]
    assert private, "no private folder while the program runs"
    sent_at = time.monotonic()
    app.process.send_signal(number)
    code = app.wait_exit(5.0)
    took = time.monotonic() - sent_at
    print(f"{number.name} during the reveal: exit {code} after {took:.2f} s")
    assert code == -number, app.stderr_tail()
    assert took < 1.0, f"the program ended {took:.2f} s after {number.name}"
    assert not any(path.exists() for path in private), "the private folder outlived the program"


# --- scale 2 ---------------------------------------------------------------------------

def test_on_a_scale_2_screen_the_sharper_picture_shows_pixel_for_pixel(menu, desktop, work_folder):
    # Blue with a one-pixel yellow line in the sharper picture, red in the ordinary one: the
    # colour says which file shows, the line that it reached the screen unscaled.
    width, height, line = 300, 200, 101
    blue, yellow = (16, 64, 224), (255, 224, 32)
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=0, Sw=width, Sh=height))
    subprocess.run(["convert", "-size", f"{width}x{height}", "xc:#ff2020", str(menu.file("qvz_splash.jpg"))],
                   check=True, capture_output=True, timeout=30)
    subprocess.run(["convert", "-size", f"{2 * width}x{2 * height}", "xc:#1040e0", "-fill", "#ffe020",
                    "-draw", f"line {line},0 {line},{2 * height}", "-quality", "100",
                    str(menu.file("qvz_splash@2x.jpg"))], check=True, capture_output=True, timeout=30)
    menu.env["GDK_SCALE"] = "2"
    app = menu.start()
    splash = wait_splash(app)
    geometry = splash.geometry()
    assert (geometry.width, geometry.height) == (2 * width, 2 * height), splash.describe()
    seen = {}

    def sharp_picture_shows():
        shot = seen["shot"] = grab(desktop, work_folder, "splash-2x", geometry)
        middle = height  # in screen pixels, half of twice the height
        return (screenshots.close_to(shot.pixel(2 * width - 10, middle), blue, 24)
                and screenshots.close_to(shot.pixel(line, middle), yellow, 48)
                and screenshots.close_to(shot.pixel(line - 3, middle), blue, 48)
                and screenshots.close_to(shot.pixel(line + 3, middle), blue, 48))
    wait_until(sharp_picture_shows, 3.0, "the sharper picture",
               describe=lambda: [seen["shot"].pixel(x, height) for x in (line - 3, line, line + 3, 2 * width - 10)]
               if "shot" in seen else "no grab")
    close_app(app)


# The whole picture at scale 2, over every pixel: the sharper one as it is, or without
# it the ordinary one enlarged. Each once at once and once at the end of a reveal.
SCALE_2_CASES = {
    # name: (sharper picture given, Effect)
    "sharper-at-once": (True, 0),
    "sharper-after-a-wipe": (True, 8),
    "ordinary-enlarged-at-once": (False, 0),
    "ordinary-enlarged-after-a-wipe": (False, 8),
}


@pytest.mark.parametrize("sharper, effect", list(SCALE_2_CASES.values()), ids=list(SCALE_2_CASES))
def test_on_a_scale_2_screen_the_whole_picture_shows(menu, desktop, work_folder, sharper, effect):
    width, height = 320, 240
    menu.write("autorun.inf", form_settings(UseSplash=1, Effect=effect, DelaySplash=400, Sw=width, Sh=height))
    ordinary = make_picture(menu.file("qvz_splash.jpg"), width, height)
    if sharper:
        expected = make_picture(menu.file("qvz_splash@2x.jpg"), 2 * width, 2 * height)
        # The same decoder library on both sides: only rounding may differ.
        tolerance = 2
    else:
        enlarged = work_folder / "enlarged.png"
        subprocess.run(["convert", str(menu.file("qvz_splash.jpg")), "-resize", "200%", str(enlarged)],
                       check=True, capture_output=True, timeout=30)
        expected = screenshots.Image.load(enlarged)
        assert (expected.width, expected.height) == (2 * ordinary.width, 2 * ordinary.height)
        # Cairo's and ImageMagick's enlargements blend neighbours a little differently.
        tolerance = 5
    menu.env["GDK_SCALE"] = "2"
    app = menu.start()
    geometry = wait_splash(app).geometry()
    assert (geometry.width, geometry.height) == (2 * width, 2 * height)
    shot = wait_shows(desktop, work_folder, geometry, expected, 3.0, "the whole picture at scale 2")
    # Every pixel, and each quarter on its own: a picture cut to its top-left quarter
    # and enlarged differs most in the other three.
    assert difference(shot, expected) < tolerance
    for x, y in ((0, 0), (width, 0), (0, height), (width, height)):
        quarter = difference(shot.crop(x, y, width, height), expected.crop(x, y, width, height))
        assert quarter < tolerance, f"the quarter at ({x}, {y}) differs by {quarter:.1f}"
    close_app(app)
