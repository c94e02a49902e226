"""A menu written on Windows, where letter case in file names does not count.

Its files keep the letter case the author's tools gave them (AUTORUN.INF, QVZ.HTM,
SETUP.EXE) while its settings and pages name them in another. Each is found when it is
the one entry that matches; a pair that differs only in case is left alone. A script in
the menu folder without its execute bit, as every file on a FAT stick is, still runs.
"""

import accessibility
import sound
from harness import wait_until
from test_links import PAGE, Session

TIMEOUT = 15.0
EXIT_TIMEOUT = 10.0
START_TITLE = "Windows menu"


def page(title, links=()):
    body = "".join(f'<p><a href="{href}">{text}</a></p>' for text, href in links)
    return PAGE.format(title=title, body=body)


def recording_script(record):
    return f"#!/bin/sh\npwd > '{record}'\n"


def close_and_expect_clean_exit(app):
    app.wait_window(TIMEOUT).close()
    assert app.wait_exit(EXIT_TIMEOUT) == 0, app.stderr_tail()


def wait_ran_in(record, app, folder):
    wait_until(lambda: record.exists() and record.read_text().strip(), TIMEOUT, f"{record.name} to be written",
               abort=app.exit_reason)
    assert record.read_text().strip() == str(folder)


def test_windows_cased_menu_works(sound_server, menu, desktop, work_folder):
    menu.write("AUTORUN.INF", "[form]\r\nCaption=Cased menu\r\nmusic=1\r\nmusicfile=Music\\Theme.OGG\r\n")
    sound.make_tone(menu.path / "music", "theme.ogg")
    menu.write("QVZ.HTM", page(START_TITLE, [("Install", "Setup.EXE"), ("Second", "page2.htm")]))
    menu.write("Page2.htm", page("Second page"))
    ran = work_folder / "setup-ran-in.txt"
    menu.write("SETUP.EXE", recording_script(ran)).chmod(0o755)
    recording = sound_server.record(work_folder / "heard.wav")

    session = Session(menu.start(), desktop)
    session.app.wait_window(TIMEOUT, title="Cased menu")
    session.wait_page(START_TITLE)
    wait_until(lambda: recording.signal().has_sound(), TIMEOUT, "the music from music/theme.ogg",
               abort=session.app.exit_reason)
    recording.stop()

    session.click("Install")
    wait_ran_in(ran, session.app, menu.path)
    assert session.page_title() == START_TITLE
    session.click("Second")
    session.wait_page("Second page")
    close_and_expect_clean_exit(session.app)


def test_ambiguous_start_page_is_left_alone(menu, desktop):
    menu.write("QVZ.htm", page("Upper"))
    menu.write("Qvz.htm", page("Mixed"))
    session = Session(menu.start(), desktop)
    # qvz.htm as spelled is missing, so the window says the start page is not
    # there rather than show either of the two candidates.
    wait_until(lambda: accessibility.find(session.app.accessible(TIMEOUT), role="label",
                                          predicate=lambda node: "no menu" in accessibility.name_of(node)),
               TIMEOUT, "the window to say the start page is missing", abort=session.app.exit_reason)
    headings = [accessibility.name_of(node)
                for node in accessibility.find_all(session.app.accessible(TIMEOUT), role=accessibility.HEADING)]
    assert headings == [] and session.page_title() not in ("Upper", "Mixed")
    close_and_expect_clean_exit(session.app)


def test_script_without_execute_bit_runs_through_its_interpreter(menu, desktop, work_folder):
    ran = work_folder / "install-ran-in.txt"
    script = menu.write("install.sh", recording_script(ran))
    script.chmod(0o644)
    menu.write("qvz.htm", page(START_TITLE, [("Install", "install.sh")]))
    session = Session(menu.start(), desktop)
    session.wait_page(START_TITLE)
    session.click("Install")
    wait_ran_in(ran, session.app, menu.path)
    assert session.page_title() == START_TITLE
    close_and_expect_clean_exit(session.app)
