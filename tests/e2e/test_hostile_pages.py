"""Pages that try to harm the user: downloads, scripted bursts of clicks, a dying web process.

The menu's own pages are trusted with local files, at a bounded rate when no user asked;
pages from the web or from elsewhere on the disc are not; nothing is ever downloaded.
"""

import hashlib
import os
import signal
from pathlib import Path

import pytest

import accessibility
from harness import wait_until
from test_links import PAGE, START_TITLE, TIMEOUT, Session, file_uri, links_menu, start, web_server  # noqa: F401

# The most documents a burst of scripted clicks may open: the limiter's burst, plus one a
# second for as long as the page takes to click.
FEW = 5


def snapshot(folder):
    """Every path under `folder` with the digest of each file's content."""
    result = {}
    for path in Path(folder).rglob("*"):
        key = str(path.relative_to(folder))
        result[key] = hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else "folder"
    return result


# (path on the server, headers)
ATTACHMENTS = [
    ("/escape.htm", {"Content-Type": "text/html", "Content-Disposition": 'attachment; filename="../../escaped.txt"'}),
    ("/script.htm", {"Content-Type": "text/plain", "Content-Disposition": "attachment; filename=run.sh"}),
    ("/entry.htm", {"Content-Type": "application/x-desktop", "Content-Disposition": "attachment; filename=x.desktop"}),
    ("/notes.htm", {"Content-Type": "text/html", "Content-Disposition": "ATTACHMENT; filename=notes.txt"}),
    ("/bare.htm", {"Content-Type": "text/html", "Content-Disposition": "attachment"}),
    ("/binary.htm", {"Content-Type": "application/octet-stream"}),
]


def test_attachments_and_downloads_write_nothing(links_menu, desktop, spy_desktop, web_server, child_env,
                                                work_folder):
    # GStreamer's plugin cache is not what this test is about; it goes outside the home.
    child_env["GST_REGISTRY"] = str(work_folder / "gstreamer-registry.bin")
    home = Path(child_env["HOME"])
    notes = home / "notes.txt"
    notes.write_text("the user's own notes\n")
    served = []
    for path, headers in ATTACHMENTS:
        web_server.pages[path] = (200, headers, b"#!/bin/sh\necho written\n")
    original_get = web_server.RequestHandlerClass.do_GET

    def counting_get(handler):
        served.append(handler.path)
        original_get(handler)
    web_server.RequestHandlerClass.do_GET = counting_get

    frames = "".join(f'<iframe src="{web_server.base}{path}"></iframe>' for path, _ in ATTACHMENTS)
    links_menu.write("qvz.htm", PAGE.format(title=START_TITLE, body=(
        f'<p><a href="{web_server.base}/notes.htm">Attachment</a></p>'
        '<p><a href="guide.pdf">Guide</a></p>' + frames)))
    home_before = snapshot(home)
    menu_before = snapshot(links_menu.path)

    session = start(links_menu, desktop)
    session.click("Attachment")
    wait_until(lambda: served.count("/notes.htm") >= 2 and set(served) >= {path for path, _ in ATTACHMENTS},
               TIMEOUT, "every attachment to be served", abort=session.app.exit_reason, describe=lambda: served)
    # A click that goes through the same program after the downloads would have begun.
    session.click("Guide")
    spy_desktop.wait_opened(("pdf", file_uri(links_menu, "guide.pdf")), TIMEOUT, abort=session.app.exit_reason)
    assert session.page_title() == START_TITLE
    session.window.close()
    session.app.expect_clean_exit(TIMEOUT)
    assert notes.read_text() == "the user's own notes\n"
    assert snapshot(home) == home_before
    assert snapshot(links_menu.path) == menu_before
    assert not (home.parent / "escaped.txt").exists() and not (home.parent.parent / "escaped.txt").exists()


CLICKER = """
<p><a id="target" href="{href}">Target</a></p>
<script>
const target = document.getElementById('target');
function clickAll(count) {{
    for (let i = 0; i < count; ++i) {{ target.href = '{href}' + i; target.click(); }}
}}
window.addEventListener('load', () => clickAll({count}));
</script>
<p><button onclick="clickAll({count})">Click them all</button></p>
"""


def handed(spy_desktop, handler, prefix):
    return [argument for name, argument in spy_desktop.opened() if name == handler and prefix in argument]


def test_scripted_clicks_on_the_menu_page_open_only_a_few(links_menu, desktop, spy_desktop):
    links_menu.write("qvz.htm", PAGE.format(title=START_TITLE, body=(
        '<p><a href="guide.pdf">Guide</a></p>' + CLICKER.format(href="guide.pdf?", count=500))))
    session = start(links_menu, desktop)
    wait_until(lambda: handed(spy_desktop, "pdf", "guide.pdf?"), TIMEOUT, "the page's first scripted document",
               abort=session.app.exit_reason, describe=spy_desktop.opened)
    # The user's own click works at once, however many the script used up; once it has
    # been handed on, the script's burst has long been decided.
    session.click("Guide")
    spy_desktop.wait_opened(("pdf", file_uri(links_menu, "guide.pdf")), TIMEOUT, abort=session.app.exit_reason)
    assert 1 <= len(handed(spy_desktop, "pdf", "guide.pdf?")) <= FEW, spy_desktop.opened()
    # A real click on a button whose handler clicks 500 links is one gesture, not 500.
    session.click("Click them all", role=accessibility.PUSH_BUTTON)
    session.click("Guide")
    wait_until(lambda: len(handed(spy_desktop, "pdf", "guide.pdf")) >= 2 + 1, TIMEOUT, "the second real click",
               abort=session.app.exit_reason, describe=spy_desktop.opened)
    assert len(handed(spy_desktop, "pdf", "guide.pdf?")) <= 2 * FEW, spy_desktop.opened()
    assert session.page_title() == START_TITLE


def test_a_web_page_scripted_clicks_open_no_browser(links_menu, desktop, spy_desktop, web_server):
    html = {"Content-Type": "text/html; charset=utf-8"}
    body = (f'<p><a href="{web_server.base}/real/">Web address</a></p>'
            + CLICKER.format(href=f"{web_server.base}/scripted/", count=100))
    web_server.pages["/remote.htm"] = (200, html, PAGE.format(title="Remote page", body=body).encode())
    links_menu.write("qvz.htm", PAGE.format(
        title=START_TITLE, body=f'<p><a href="{web_server.base}/remote.htm">Web page</a></p>'))
    session = start(links_menu, desktop)
    session.click("Web page")
    session.wait_page("Remote page")
    session.click("Web address")
    spy_desktop.wait_opened(("browser", f"{web_server.base}/real/"), TIMEOUT, abort=session.app.exit_reason)
    assert handed(spy_desktop, "browser", "/scripted/") == []


def web_processes(ancestor):
    """Process ids of the web processes started by `ancestor`: its children, or, in WebKit's
    sandbox, the children of the bwrap processes between them."""
    names, parents = {}, {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        names[int(entry.name)] = stat[stat.index("(") + 1:stat.rindex(")")]
        parents[int(entry.name)] = int(stat[stat.rindex(")") + 2:].split()[1])

    def descends(pid):
        while pid in parents and pid != ancestor:
            pid = parents[pid]
            if pid != ancestor and names.get(pid) != "bwrap":
                return False
        return pid == ancestor

    return [pid for pid, name in names.items() if name.startswith("WebKitWebProces") and descends(pid)]


def test_the_page_comes_back_after_the_web_process_dies(links_menu, desktop, spy_desktop):
    session = start(links_menu, desktop)
    victims = wait_until(lambda: web_processes(session.app.pid), TIMEOUT, "the web process")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    wait_until(lambda: set(web_processes(session.app.pid)) - set(victims), TIMEOUT, "a new web process",
               abort=session.app.exit_reason)
    session.wait_page(START_TITLE)
    session.node(accessibility.HEADING, START_TITLE)
    session.click("Guide")
    spy_desktop.wait_opened(("pdf", file_uri(links_menu, "guide.pdf")), TIMEOUT, abort=session.app.exit_reason)



def page_texts(session):
    document = accessibility.find(session.app.accessible(TIMEOUT), role=accessibility.DOCUMENT_WEB)
    if document is None:
        return []
    return [accessibility.text(node) or "" for node in accessibility.find_all(document)]


LOST_TITLE = "Page not shown"


def test_the_web_process_is_restarted_at_most_three_times_a_minute(links_menu, desktop, spy_desktop):
    session = start(links_menu, desktop)
    killed = set()
    restarts = 0
    for _ in range(5):
        # Each web process is killed only once it shows a page: one killed while it starts
        # up takes the program with it (WebKit's own check of its new process aborts).
        victims = wait_until(lambda: session.page_title() in (START_TITLE, LOST_TITLE)
                             and set(web_processes(session.app.pid)) - killed, TIMEOUT,
                             "a page from a web process not killed yet", abort=session.app.exit_reason,
                             describe=session.page_title)
        if session.page_title() == LOST_TITLE:
            break
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        killed |= victims
        restarts += 1
    wait_until(lambda: any("could not be shown" in text for text in page_texts(session)), TIMEOUT,
               "the page saying it could not be shown", abort=session.app.exit_reason,
               describe=lambda: page_texts(session))
    print(f"{len(killed)} web processes killed before the page said it could not be shown")
    assert len(killed) == 4, killed
    # The menu stays: its window closes as usual.
    session.window.close()
    session.app.expect_clean_exit(TIMEOUT)


def alive(pid):
    try:
        return "zombie" not in Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return False


def test_a_stopped_web_process_ends_with_the_program(links_menu, desktop, spy_desktop):
    session = start(links_menu, desktop)
    stopped = wait_until(lambda: web_processes(session.app.pid), TIMEOUT, "the web process")
    for pid in stopped:
        os.kill(pid, signal.SIGSTOP)
    try:
        session.window.close()
        session.app.expect_clean_exit(TIMEOUT)
        wait_until(lambda: not [pid for pid in stopped if alive(pid)], 5.0, "the stopped web process to be gone")
    finally:
        for pid in stopped:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def test_an_address_nobody_handles_brings_up_open_with(links_menu, desktop, spy_desktop):
    links_menu.write("qvz.htm", PAGE.format(title=START_TITLE, body='<p><a href="qvzfoo:thing">Odd scheme</a></p>'))
    session = start(links_menu, desktop)
    session.click("Odd scheme")
    session.app.wait_dialog(TIMEOUT)
    assert spy_desktop.opened() == []


@pytest.fixture
def page_elsewhere(work_folder, links_menu):
    """A page on the same disc but outside the menu folder, pointing into the menu."""
    folder = work_folder / "elsewhere"
    folder.mkdir()
    page = folder / "found.htm"
    page.write_text(PAGE.format(title="Found page", body=(
        f'<p><a href="{(links_menu.path / "guide.pdf").as_uri()}">Local document</a></p>'
        f'<p><a href="{(links_menu.path / "setup.sh").as_uri()}">Local program</a></p>'
        f'<p><a href="{(links_menu.path / "qvz.htm").as_uri()}">Back to the menu</a></p>')))
    return page


def test_a_page_outside_the_menu_folder_opens_nothing_local(links_menu, desktop, spy_desktop, page_elsewhere):
    links_menu.write("qvz.htm", PAGE.format(title=START_TITLE, body=(
        f'<p><a href="{page_elsewhere.as_uri()}">Elsewhere</a></p><p><a href="guide.pdf">Guide</a></p>')))
    session = start(links_menu, desktop)
    session.click("Elsewhere")
    session.wait_page("Found page")
    session.click("Local document")
    session.click("Local program")
    session.click("Back to the menu")
    session.wait_page(START_TITLE)
    session.click("Guide")
    spy_desktop.wait_opened(("pdf", file_uri(links_menu, "guide.pdf")), TIMEOUT, abort=session.app.exit_reason)
    assert spy_desktop.opened() == [("pdf", file_uri(links_menu, "guide.pdf"))]
    assert not links_menu.installer_record.exists()


def no_message_box(session):
    application = session.app.accessible(TIMEOUT)
    return accessibility.find(application, role=(accessibility.ALERT, accessibility.DIALOG)) is None


# A page from the web in a frame of a menu page tries, with no press at all, every way
# it has of handing something over: its own location, its parent's, and clicks on links.
FRAME_TRIES = """
<p>Framed page</p>
<script>
const tries = {tries};
for (const address of tries) {{
    const link = document.createElement('a');
    link.href = address;
    document.body.appendChild(link);
    link.click();
    try {{ location.href = address; }} catch (e) {{}}
    try {{ top.location.href = address; }} catch (e) {{}}
}}
setTimeout(() => fetch('{base}/tried'), 500);
</script>
"""


def test_a_web_page_in_a_frame_of_the_menu_hands_nothing_over(links_menu, desktop, spy_desktop, web_server):
    tries = ["sftp://server/file", "smb://server/share/setup.exe", "ssh://server", "apt:xterm",
             f"{web_server.base}/framed/one", f"{web_server.base}/framed/two"]
    served = []
    original_get = web_server.RequestHandlerClass.do_GET

    def counting_get(handler):
        served.append(handler.path)
        original_get(handler)
    web_server.RequestHandlerClass.do_GET = counting_get
    web_server.pages["/frame.htm"] = (200, {"Content-Type": "text/html; charset=utf-8"}, PAGE.format(
        title="Framed", body=FRAME_TRIES.format(tries=repr(tries), base=web_server.base)).encode())
    web_server.pages["/tried"] = (200, {"Content-Type": "text/plain"}, b"ok")
    links_menu.write("qvz.htm", PAGE.format(title=START_TITLE, body=(
        f'<p><a href="guide.pdf">Guide</a></p><iframe src="{web_server.base}/frame.htm"></iframe>')))
    session = start(links_menu, desktop)
    wait_until(lambda: "/tried" in served, TIMEOUT, "the framed page to have tried everything",
               abort=session.app.exit_reason, describe=lambda: served)
    # The menu page's own link still works, and is the only thing handed over.
    session.click("Guide")
    spy_desktop.wait_opened(("pdf", file_uri(links_menu, "guide.pdf")), TIMEOUT, abort=session.app.exit_reason)
    assert spy_desktop.opened() == [("pdf", file_uri(links_menu, "guide.pdf"))]
    assert no_message_box(session)
    assert session.page_title() == START_TITLE


def test_blank_and_inline_frames_load_in_place(links_menu, desktop, spy_desktop):
    links_menu.write("qvz.htm", PAGE.format(title=START_TITLE, body=(
        '<p><a href="guide.pdf">Guide</a></p><iframe></iframe><iframe src="about:blank"></iframe>'
        '<iframe srcdoc="<p>Inline</p>"></iframe>')))
    session = start(links_menu, desktop)
    session.click("Guide")
    spy_desktop.wait_opened(("pdf", file_uri(links_menu, "guide.pdf")), TIMEOUT, abort=session.app.exit_reason)
    assert spy_desktop.opened() == [("pdf", file_uri(links_menu, "guide.pdf"))]
    assert no_message_box(session)


# Print on load and again and again, as a page that wants to hold the window would; the
# title says when the page has asked three times.
PRINT_LOOP = ("<script>print(); let asked = 1; setInterval(() => { print(); "
              "if (++asked == 3) document.title = 'Printed three times'; }, 300);</script>")


def test_a_page_that_prints_in_a_loop_lets_the_window_close(links_menu, desktop, spy_desktop):
    links_menu.write("qvz.htm", PAGE.format(title=START_TITLE, body=PRINT_LOOP))
    session = Session(links_menu.start(), desktop)
    session.wait_page("Printed three times")
    assert no_message_box(session)
    session.window.close()
    session.app.expect_clean_exit(1.0)




def close_by_the_window_manager(session):
    session.window.close()


def close_by_the_title_button(session):
    # A real press on the frame's own Close button, which the dialogue's grab would keep.
    session.app.click_with_mouse("Close", role=accessibility.PUSH_BUTTON)


def close_by_alt_f4(session):
    # The window manager here takes Alt+F4 for itself (closing the focused dialogue), so
    # the keys are sent to the main window (XSendEvent), as they reach it where the window
    # manager leaves them alone.
    session.desktop.x.run(["xdotool", "key", "--window", session.window.id, "alt+F4"], check=True)


# GTK reads keys from the X input extension, which keys sent to a window never reach; with
# core events it reads them as a real press.
CORE_EVENTS = {"GDK_CORE_DEVICE_EVENTS": "1"}

# (name, how the window is closed, what the program's environment needs for it)
CLOSINGS_OVER_PRINT = [
    ("window manager's close", close_by_the_window_manager, {}),
    ("frame's Close button", close_by_the_title_button, {}),
    ("Alt+F4", close_by_alt_f4, CORE_EVENTS),
]


@pytest.mark.parametrize("close, environment", [row[1:] for row in CLOSINGS_OVER_PRINT],
                         ids=[row[0] for row in CLOSINGS_OVER_PRINT])
def test_the_window_closes_over_the_print_dialogue(links_menu, desktop, spy_desktop, child_env, close, environment):
    child_env.update(environment)
    links_menu.write("qvz.htm", PAGE.format(title=START_TITLE, body='<p><button onclick="print()">Print</button></p>'))
    session = start(links_menu, desktop)
    session.click("Print", role=accessibility.PUSH_BUTTON)
    session.app.wait_dialog(TIMEOUT)
    close(session)
    closed_at = session.app.elapsed()
    session.app.expect_clean_exit(2.0)
    print(f"closed {session.app.elapsed() - closed_at:.2f} s after the close over the Print dialogue")
