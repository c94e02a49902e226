"""The program in an unusual environment: a menu folder whose name is not UTF-8 or holds
a newline, no session bus, and no sound server. The menu works as in any other folder,
its error boxes can be read by a screen reader, and nothing is written or left behind.
"""

import os
from pathlib import Path

import pytest

import accessibility
import harness
import sound
from harness import files_under

LATEST_WINDOW = 15.0
CAPTION = "Folder test"
TITLE = "Start page"
PAGE = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{TITLE}</title></head><body>
<h1>{TITLE}</h1>
</body></html>
"""
# What the program starts by itself when a library asks for a session bus that is not
# there (D-Bus autolaunch), and what that bus starts for accessibility.
BUS_PROGRAMS = {"dbus-launch", "dbus-daemon", "at-spi-bus-laun", "at-spi2-registr"}


def menu_in(folder, qvzmenu_binary, desktop, work_folder, child_env):
    """A menu folder named by `folder` (bytes, as the file system keeps them)."""
    return harness.Menu(folder=work_folder / os.fsdecode(folder), binary=qvzmenu_binary,
                        workdir=work_folder / "cwd", logs=work_folder / "logs", env=child_env, desktop=desktop)


# (folder name as the disc holds it, the name as the error box shows it).
FOLDER_NAMES = {
    # A disc label written on Windows in its code page, read on a UTF-8 system.
    "latin-1": (b"Men\xfc d\xe9mo", "Menü démo"),
    "newline": (b"two\nlines", "two\nlines"),
}


@pytest.mark.parametrize("folder, shown", list(FOLDER_NAMES.values()), ids=list(FOLDER_NAMES))
def test_a_folder_of_any_name_is_read_and_reported_readably(qvzmenu_binary, desktop, work_folder, child_env,
                                                            folder, shown):
    menu = menu_in(folder, qvzmenu_binary, desktop, work_folder, child_env)
    try:
        menu.write("autorun.inf", f"[form]\nCaption={CAPTION}\nUseSplash=1\nEffect=0\n")
        menu.write("qvz.htm", PAGE)
        # A splash picture that is no file: its error box names the path, folder and all,
        # and a screen reader reads it.
        os.mkfifo(menu.file("qvz_splash.jpg"))
        app = menu.start()
        app.wait_error_box([f"{shown}/qvz_splash.jpg", "Not a regular file."], LATEST_WINDOW)
        app.click("OK")
        # The caption comes from the folder's own autorun.inf.
        app.close_and_expect_clean_exit(app.wait_window(LATEST_WINDOW, title=CAPTION))
    finally:
        menu.stop_all()


@pytest.mark.parametrize("folder, shown", list(FOLDER_NAMES.values()), ids=list(FOLDER_NAMES))
def test_the_pages_of_a_folder_of_any_name_are_shown(qvzmenu_binary, desktop, work_folder, child_env, spy_desktop,
                                                     folder, shown):
    menu = menu_in(folder, qvzmenu_binary, desktop, work_folder, child_env)
    try:
        menu.write_page_menu(PAGE.replace("</h1>", '</h1><p><a href="second.htm">Next</a></p>'), CAPTION)
        menu.write("second.htm", PAGE.replace("</h1>", '</h1><p><a href="guide.pdf">Guide</a></p>')
                   .replace(TITLE, "Second page"))
        menu.write("guide.pdf", "%PDF-1.4\n")
        app = menu.start()
        window = app.wait_window(LATEST_WINDOW, title=CAPTION)
        app.wait_accessible(accessibility.HEADING, TITLE, LATEST_WINDOW)
        # A page of the menu folder, as the link decisions see it, loads in the view.
        app.click_with_mouse("Next")
        app.wait_accessible(accessibility.HEADING, "Second page", LATEST_WINDOW)
        # A document of the menu folder is handed to the desktop by its real name: only a
        # page of the menu folder may hand over a local file.
        app.click_with_mouse("Guide")
        guide = os.fsencode(menu.path / "guide.pdf")
        harness.wait_until(lambda: spy_desktop.record.exists() and guide in spy_desktop.record.read_bytes(),
                           LATEST_WINDOW, "the guide handed to the desktop", abort=app.exit_reason,
                           describe=lambda: spy_desktop.record.exists() and spy_desktop.record.read_bytes())
        app.close_and_expect_clean_exit(window)
    finally:
        menu.stop_all()


def bus_programs_of(home):
    """Live processes of the bus family started with `home` as their home folder."""
    found = []
    for pid in harness.processes_with_env("HOME", str(home)):
        try:
            name = Path(f"/proc/{pid}/comm").read_text().strip()
        except OSError:
            continue
        if name in BUS_PROGRAMS:
            found.append(f"{name} ({pid})")
    return found


def test_without_a_session_bus_nothing_is_started_or_written(menu, child_env):
    del child_env["DBUS_SESSION_BUS_ADDRESS"]
    home = Path(child_env["HOME"])
    menu.write_page_menu(PAGE, CAPTION)
    before = files_under(home)
    app = menu.start()
    window = app.wait_window(LATEST_WINDOW, title=CAPTION)
    app.close_and_expect_clean_exit(window)
    assert sorted(files_under(home) - before) == [], "written under the home folder"
    assert bus_programs_of(home) == [], "bus programs left running"


def jack_files():
    return {str(path) for folder in Path("/dev/shm").glob("jack*") for path in folder.rglob("*")} | \
        {str(path) for path in Path("/dev/shm").glob("jack*")}


def test_without_a_sound_server_the_box_says_so_and_nothing_is_left(menu, child_env, work_folder):
    child_env["PULSE_SERVER"] = f"unix:{work_folder / 'no-server'}"
    # GStreamer's own words, asked of it without letting it try JACK either.
    warning = sound.sound_server_warning(dict(child_env, GST_PLUGIN_FEATURE_RANK="jackaudiosink:NONE"))
    before = jack_files()
    menu.write_page_menu(PAGE, CAPTION, tone="tone.ogg")
    app = menu.start()
    app.wait_error_box(["No sound server answered", warning], LATEST_WINDOW)
    app.click("OK")
    app.close_and_expect_clean_exit(app.wait_window(LATEST_WINDOW, title=CAPTION))
    assert sorted(jack_files() - before) == [], "JACK's files left in /dev/shm"
