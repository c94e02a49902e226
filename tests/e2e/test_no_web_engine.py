"""The menu on a machine without a web engine, or without GStreamer.

A library is hidden from one run of the program by starting it in a mount namespace of
its own with /dev/null bound over the library's file: the program's attempt to open it
then fails as it would where the library is not installed, while the test's desktop,
buses and sound server stay the same. WebKitGTK itself needs GStreamer, so hiding
GStreamer takes the web engine away too.
"""

import accessibility
import sound
from harness import music_settings, wait_handed, wait_until
from test_music import shown, showing_sound_box, sound_box

LIBRARY_FOLDER = "/usr/lib/x86_64-linux-gnu"
WEBKIT = "libwebkit2gtk-4.1.so.0"
GSTREAMER = "libgstreamer-1.0.so.0"
LATEST_WINDOW = 15.0
LATEST_SOUND = 10.0

MENU_IN_BROWSER = "This menu has opened in your web browser, because this computer has no web engine for it."
OPEN_AGAIN = "Open the menu again"
# What each error box must name: the library, and the package that brings it on
# Debian/Ubuntu, Fedora and Arch.
NO_WEB_ENGINE = ("WebKitGTK 4.1", "libwebkit2gtk-4.1-0", "webkit2gtk4.1 (Fedora)", "webkit2gtk-4.1 (Arch)")
NO_GSTREAMER = ("GStreamer 1.0", GSTREAMER, "gstreamer1.0-plugins-base", "gstreamer1-plugins-base",
                "gst-plugins-base")

# Runs as /bin/sh in the new mount namespace; exec keeps the process id the program's.
HIDE_LIBRARY = 'mount --bind /dev/null "$1" && exec "$2"'

START_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Menu</title></head><body><h1>Menu</h1></body></html>
"""


def start_without(menu, library):
    return menu.start(argv=["unshare", "--mount", "--", "/bin/sh", "-c", HIDE_LIBRARY, "sh",
                            f"{LIBRARY_FOLDER}/{library}", str(menu.binary)])


def times_handed(spy_desktop, menu, handler, name):
    path = str(menu.path / name)
    return sum(1 for entry in spy_desktop.opened() if entry in {(handler, path), (handler, "file://" + path)})


def expect_menu_in_browser(app, spy_desktop, menu):
    """The start page has gone to the browser, the window says so, and its button sends it again."""
    wait_handed(spy_desktop, app, "browser", menu, "qvz.htm")
    app.wait_accessible(accessibility.LABEL, MENU_IN_BROWSER, LATEST_WINDOW)
    before = times_handed(spy_desktop, menu, "browser", "qvz.htm")
    app.click(OPEN_AGAIN)
    wait_until(lambda: times_handed(spy_desktop, menu, "browser", "qvz.htm") > before, LATEST_WINDOW,
               "the start page handed to the browser again", abort=app.exit_reason,
               describe=lambda: f"recorded {spy_desktop.opened()!r}")


def test_without_web_engine_the_menu_opens_in_the_browser_and_music_plays(sound_server, menu, spy_desktop,
                                                                          work_folder):
    menu.write("qvz.htm", START_PAGE)
    sound.make_tone(menu.path, "tone.wav")
    menu.write("autorun.inf", music_settings("tone.wav"))
    recording = sound_server.record(work_folder / "heard.wav")
    app = start_without(menu, WEBKIT)

    app.wait_error_box((*NO_WEB_ENGINE, WEBKIT), LATEST_WINDOW)
    app.click("OK")
    app.wait_window(LATEST_WINDOW, title="Music")
    expect_menu_in_browser(app, spy_desktop, menu)

    box = sound_box(app)
    wait_until(lambda: shown(box) and "checked" in accessibility.states(box), LATEST_WINDOW,
               "the Sound box shown and ticked", describe=lambda: accessibility.states(box))
    wait_until(lambda: recording.signal().has_sound(), LATEST_SOUND, "music in the recording", abort=app.exit_reason)
    recording.stop()
    app.close_and_expect_clean_exit()


def test_without_gstreamer_music_fails_like_a_device_and_the_menu_still_opens(menu, spy_desktop):
    menu.write("qvz.htm", START_PAGE)
    sound.make_tone(menu.path, "tone.wav")
    menu.write("autorun.inf", music_settings("tone.wav"))
    app = start_without(menu, GSTREAMER)

    # The music stage runs while the window is made, before it is shown.
    app.wait_error_box(NO_GSTREAMER, LATEST_WINDOW)
    app.click("OK")
    app.wait_error_box(NO_WEB_ENGINE, LATEST_WINDOW)
    app.click("OK")
    app.wait_window(LATEST_WINDOW, title="Music")
    expect_menu_in_browser(app, spy_desktop, menu)
    sound_box(app)
    assert showing_sound_box(app) is None, "the Sound box is showing without GStreamer"
    app.close_and_expect_clean_exit()

