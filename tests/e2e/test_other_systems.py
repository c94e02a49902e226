"""The launcher built here, run inside other systems on the same desktop.

scripts/testbed.sh makes (once) the root file systems of Debian 13 and of a Debian 12
desktop without WebKitGTK and GStreamer. The program runs chrooted into one of them in
a mount namespace of its own, with /tmp, /dev and /proc of this machine bound in: the
menu folder, the X server's socket, the session and accessibility buses and the sound
server all live under /tmp, so the program reaches the test's desktop from inside.
"""

import subprocess
from pathlib import Path

import pytest

import accessibility
from harness import wait_handed, wait_until
from screenshots import close_to
from test_links import Session
from test_no_web_engine import MENU_IN_BROWSER, NO_WEB_ENGINE

REPOSITORY = Path(__file__).resolve().parents[2]
TESTBED_TIMEOUT = 3600
LATEST_WINDOW = 30.0
PAGE_BACKGROUND = (0x2a, 0x6e, 0x3c)
TITLE = "Menu elsewhere"

PAGE = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{TITLE}</title>
<style>html, body {{ margin: 0; height: 100%; background: rgb{PAGE_BACKGROUND}; }}</style></head>
<body><h1>{TITLE}</h1><p><a href="guide.pdf">Guide</a></p></body></html>
"""

# Runs as the host's /bin/sh inside the new mount namespace; exec keeps the process id,
# so the window and the accessible application are the started process's own.
ENTER_SYSTEM = """set -e
mount --make-rprivate /
mount --rbind /tmp "$1/tmp"
mount --rbind /dev "$1/dev"
mount -t proc proc "$1/proc"
exec chroot "$1" "$2"
"""


@pytest.fixture(scope="session")
def testbed():
    """The folder holding the other systems, made by scripts/testbed.sh if need be."""
    result = subprocess.run(["bash", str(REPOSITORY / "scripts" / "testbed.sh")], capture_output=True, text=True,
                            timeout=TESTBED_TIMEOUT)
    if result.returncode != 0:
        pytest.fail(f"scripts/testbed.sh failed:\n{result.stderr[-3000:]}", pytrace=False)
    return Path(result.stdout.strip().splitlines()[-1])


def start_inside(menu, root):
    assert (menu.path.resolve().parts[1] == "tmp"), "the menu folder must lie under /tmp to be seen inside"
    return menu.start(argv=["unshare", "--mount", "--", "/bin/sh", "-c", ENTER_SYSTEM, "sh", str(root),
                            str(menu.binary)])


def write_menu(menu, music):
    menu.write_page_menu(PAGE, "Elsewhere", tone="tone.wav" if music else None)
    menu.write("guide.pdf", b"%PDF-1.4\n%%EOF\n")


def test_debian_13_paints_the_page_hands_off_links_and_loops_music(testbed, sound_server, menu, desktop,
                                                                    spy_desktop, work_folder):
    write_menu(menu, music=True)
    recording = sound_server.record(work_folder / "heard.wav")
    app = start_inside(menu, testbed / "trixie")
    window = app.wait_window(LATEST_WINDOW, title="Elsewhere")
    session = Session(app, desktop)
    session.wait_page(TITLE)
    geometry = window.geometry()

    def painted():
        image = desktop.screenshot(work_folder / "page.png", window)
        return close_to(image.pixel(geometry.width // 2, geometry.height // 2), PAGE_BACKGROUND)
    wait_until(painted, 20.0, "the start page's pixels", abort=app.exit_reason)

    session.click("Guide")
    wait_handed(spy_desktop, app, "pdf", menu, "guide.pdf")

    listen_from = recording.seconds() + 0.5
    wait_until(lambda: recording.seconds() >= listen_from + 3.2, 15.0, "3 s of recording", abort=app.exit_reason)
    starts = recording.signal().marker_starts(listen_from, listen_from + 3.05)
    assert len(starts) >= 3, f"track starts heard in 3 s: {starts}"
    recording.stop()

    app.close_and_expect_clean_exit(window)


def test_debian_12_without_web_engine_hands_the_menu_to_the_browser(testbed, menu, spy_desktop):
    write_menu(menu, music=False)
    app = start_inside(menu, testbed / "bare")
    app.wait_error_box(NO_WEB_ENGINE, LATEST_WINDOW)
    wait_handed(spy_desktop, app, "browser", menu, "qvz.htm")
    app.click("OK")
    app.wait_accessible(accessibility.LABEL, MENU_IN_BROWSER, LATEST_WINDOW)
    window = app.wait_window(LATEST_WINDOW, title="Elsewhere")
    app.close_and_expect_clean_exit(window)
