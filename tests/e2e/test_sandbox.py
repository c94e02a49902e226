"""The web process in WebKit's bubblewrap sandbox, where this computer allows it.

With the sandbox the web process's root is bwrap's: the menu folder read-only, the system's
folders, and not the visitor's home. Where the sandbox cannot run (bwrap missing, namespaces
refused) the program runs without it, as it always did: no abort, no message.

Namespaces are refused the way container runtimes refuse them: a seccomp filter makes every
unshare() and namespace-creating clone() fail with EPERM (clone3() reports ENOSYS, so the C
library falls back to clone()). The program is started under that filter and execs as ever.
"""

import subprocess
from pathlib import Path

import pytest

import accessibility
import sound
from harness import wait_until
from test_hostile_pages import web_processes
from test_links import Session, web_server  # noqa: F401

TIMEOUT = 15.0
MARKER = "visitor-secret.txt"

START_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sandboxed menu</title>
<link rel="stylesheet" href="style.css"><script src="report.js"></script></head>
<body><h1 id="report">Waiting</h1>
<img id="picture" src="picture.png" alt="">
<audio id="tune" src="tune.wav" preload="auto"></audio>
<p><a href="second.htm">Second page</a></p></body></html>
"""
# The page says what it got: the picture's width, the tune's length in whole seconds, and
# the colour the style sheet gave the heading.
REPORT_SCRIPT = """
addEventListener('DOMContentLoaded', () => {
    const seen = {};
    const report = () => {
        if (!('picture' in seen) || !('tune' in seen))
            return;
        const colour = getComputedStyle(document.getElementById('report')).color;
        document.getElementById('report').textContent =
            `Got picture ${seen.picture} tune ${seen.tune} style ${colour === 'rgb(0, 128, 0)' ? 'yes' : 'no'}`;
    };
    const picture = document.getElementById('picture');
    const tune = document.getElementById('tune');
    const pictureDone = () => { seen.picture = picture.naturalWidth; report(); };
    if (picture.complete) pictureDone(); else picture.addEventListener('load', pictureDone);
    picture.addEventListener('error', () => { seen.picture = 'failed'; report(); });
    tune.addEventListener('loadedmetadata', () => { seen.tune = Math.round(tune.duration); report(); });
    tune.addEventListener('error', () => { seen.tune = 'failed'; report(); });
});
"""
EXPECTED_REPORT = "Got picture 7 tune 1 style yes"
SECOND_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Second page</title></head>
<body><h1>Second page</h1><p><a href="{base}/outside.htm">Web page</a></p></body></html>
"""
WEB_PAGE = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Web page</title></head><body><h1>From the web</h1></body></html>
"""

HIDE_BWRAP = 'mount --bind /dev/null /usr/bin/bwrap && exec "$@"'
# Installs the filter described above, then execs the rest of the command line.
REFUSE_NAMESPACES = r"""
import ctypes, os, struct, sys
LOAD, JEQ, JSET, RET = 0x20, 0x15, 0x45, 0x06
ALLOW, EPERM, ENOSYS = 0x7fff0000, 0x00050000 | 1, 0x00050000 | 38
NEW_NAMESPACES = 0x7E020000
program = [(LOAD, 0, 0, 0), (JEQ, 5, 0, 272), (JEQ, 5, 0, 435), (JEQ, 0, 2, 56), (LOAD, 0, 0, 16),
           (JSET, 1, 0, NEW_NAMESPACES), (RET, 0, 0, ALLOW), (RET, 0, 0, EPERM), (RET, 0, 0, ENOSYS)]
code = ctypes.create_string_buffer(b"".join(struct.pack("HBBI", *step) for step in program))
fprog = struct.pack("HxxxxxxQ", len(program), ctypes.addressof(code))
libc = ctypes.CDLL(None, use_errno=True)
if libc.prctl(38, 1, 0, 0, 0) or libc.prctl(22, 2, ctypes.c_char_p(fprog), 0, 0):
    sys.exit("cannot install the filter: " + os.strerror(ctypes.get_errno()))
os.execv(sys.argv[1], sys.argv[1:])
"""
WITHOUT_SANDBOX = {
    "bwrap hidden": (["unshare", "--mount", "--", "/bin/sh", "-c", HIDE_BWRAP, "sh"], "/usr/bin/bwrap is missing"),
    "namespaces refused": (["/usr/bin/python3", "-c", REFUSE_NAMESPACES], "bwrap fails here"),
}


@pytest.fixture
def sandbox_menu(menu, web_server, sound_server, child_env):  # noqa: F811
    menu.write("qvz.htm", START_PAGE)
    menu.write("report.js", REPORT_SCRIPT)
    menu.write("style.css", "#report { color: rgb(0, 128, 0); }\n")
    subprocess.run(["convert", "-size", "7x5", "xc:red", str(menu.path / "picture.png")], check=True)
    sound.make_tone(menu.path, "tune.wav")
    menu.write("second.htm", SECOND_PAGE.format(base=web_server.base))
    menu.write("autorun.inf", "[form]\r\nCaption=Sandbox\r\n")
    web_server.pages["/outside.htm"] = (200, {"Content-Type": "text/html; charset=utf-8"}, WEB_PAGE)
    home = Path(child_env["HOME"])
    home.mkdir(parents=True, exist_ok=True)
    (home / MARKER).write_text("not for web pages\n")
    return menu


def bwrap_between(app, pid):
    """Whether a bwrap process stands between the program and its web process."""
    def parent(of):
        stat = Path(f"/proc/{of}/stat").read_text()
        return int(stat[stat.rindex(")") + 2:].split()[1])
    return parent(pid) != app.pid


def use_the_menu(session, child_env):
    """Every kind of content the menu has shows; returns the web process."""
    def report():
        heading = accessibility.find(session.app.accessible(TIMEOUT), role=accessibility.HEADING,
                                     predicate=lambda node: accessibility.name_of(node).startswith("Got"))
        return heading and accessibility.name_of(heading)
    session.wait_page("Sandboxed menu")
    assert wait_until(report, TIMEOUT, "the page's report", abort=session.app.exit_reason) == EXPECTED_REPORT
    [web_process] = wait_until(lambda: web_processes(session.app.pid), TIMEOUT, "the web process")
    session.click("Second page")
    session.wait_page("Second page")
    session.click("Web page")
    session.wait_page("Web page")
    return web_process


def test_in_the_sandbox_the_menu_works_and_the_home_folder_is_out_of_sight(sandbox_menu, desktop, child_env):
    session = Session(sandbox_menu.start(), desktop)
    web_process = use_the_menu(session, child_env)
    assert bwrap_between(session.app, web_process)
    root = Path(f"/proc/{web_process}/root")
    marker = root / Path(child_env["HOME"]).relative_to("/") / MARKER
    assert (Path(child_env["HOME"]) / MARKER).exists()
    assert not marker.exists()
    assert (root / sandbox_menu.path.relative_to("/") / "qvz.htm").exists()
    # The menu folder is read-only in there.
    mounts = Path(f"/proc/{web_process}/mountinfo").read_text().splitlines()
    menu_mount = [line.split() for line in mounts if f" {sandbox_menu.path} " in line]
    assert menu_mount and "ro" in menu_mount[-1][5].split(",")
    session.app.close_and_expect_clean_exit(session.window)


@pytest.mark.parametrize("how", WITHOUT_SANDBOX)
def test_where_the_sandbox_cannot_run_the_menu_runs_without_it(sandbox_menu, desktop, child_env, how):
    wrapper, reason = WITHOUT_SANDBOX[how]
    version = subprocess.run([*wrapper, str(sandbox_menu.binary), "--version"], env=dict(sandbox_menu.env),
                             capture_output=True, text=True, timeout=TIMEOUT)
    assert version.returncode == 0, version.stderr
    assert f"web sandbox: off: {reason}" in version.stdout
    session = Session(sandbox_menu.start(argv=[*wrapper, str(sandbox_menu.binary)]), desktop)
    web_process = use_the_menu(session, child_env)
    assert not bwrap_between(session.app, web_process)
    session.app.close_and_expect_clean_exit(session.window)
