"""The main window for people who use the keyboard alone, a screen reader, or who need
readable text: the frame's accessibility tree, the Tab order, the menu keys, and the
caption's contrast measured from the rendered pixels of every style.
"""

from pathlib import Path

import pytest

import accessibility
import sound
from harness import wait_until

REPOSITORY = Path(__file__).resolve().parents[2]
EXAMPLE_THEME = REPOSITORY / "examples" / "theme" / "scin.sui"

WINDOW_TIMEOUT = 15.0
STATE_TIMEOUT = 5.0
# How long one Tab may take to settle on its stop.
STOP_TIMEOUT = 3.0
EXIT_TIMEOUT = 10.0
TITLE_BAR_HEIGHT = 32
# WCAG 2 level AA for normal text.
AA_CONTRAST = 4.5

PAGE = """<!DOCTYPE html><html><head><title>T</title></head>
<body><h1>Heading</h1><p><a href="second.htm">A link</a> <a href="third.htm">B link</a></p></body></html>"""
FIRST_LINK = (accessibility.LINK, "A link")
LAST_LINK = (accessibility.LINK, "B link")
SOUND_BOX = (accessibility.CHECK_BOX, "Sound")


def start_with_music(menu, **keys):
    sound.make_tone(menu.path, "tone.wav")
    menu.write("qvz.htm", PAGE)
    lines = ["[form]", "Caption=Access", "music=1", "musicfile=tone.wav"]
    lines += [f"{key}={value}" for key, value in keys.items()]
    menu.write("autorun.inf", "\r\n".join(lines) + "\r\n")
    app = menu.start()
    window = app.wait_window(WINDOW_TIMEOUT)
    application = app.accessible(WINDOW_TIMEOUT)
    wait_until(lambda: accessibility.find(application, role=accessibility.LINK, name="A link"), WINDOW_TIMEOUT,
               "the page's link in the accessibility tree", abort=app.exit_reason)
    box = app.wait_accessible(accessibility.CHECK_BOX, "Sound", WINDOW_TIMEOUT)
    wait_until(lambda: "showing" in accessibility.states(box), WINDOW_TIMEOUT, "the Sound box to show")
    window.activate()
    return app, window, application


def key(desktop, *keys):
    desktop.x.run(["xdotool", "key", "--delay", "60", *keys], check=True)


def focused(application):
    """(role, name) of the innermost focused accessible (a page marks a focused link's
    document focused as well), or None while nothing has focus."""
    nodes = accessibility.find_all(application, predicate=lambda n: "focused" in accessibility.states(n))
    return None if not nodes else (accessibility.role_of(nodes[-1]), accessibility.name_of(nodes[-1]))


def press_tab(desktop, application, keys, previous):
    """Presses `keys` (Tab or shift+Tab) and returns the stop the focus settles on, or
    None when nothing named has it: a stop that shows and says nothing."""
    key(desktop, keys)
    try:
        return wait_until(lambda: (lambda stop: stop if stop and stop != previous else None)(focused(application)),
                          STOP_TIMEOUT, f"the focus to move on from {previous} after {keys}")
    except AssertionError:
        return focused(application)


def tab_walk(desktop, application, keys, count, start=None):
    stops = [start]
    for _ in range(count):
        stops.append(press_tab(desktop, application, keys, stops[-1]))
    return stops[1:]


def tab_to(desktop, application, wanted, limit=8):
    """Presses Tab until `wanted` has the focus; returns the stops passed on the way."""
    stops = [focused(application)]
    for _ in range(limit):
        stops.append(press_tab(desktop, application, "Tab", stops[-1]))
        if stops[-1] == wanted:
            return stops[1:]
    raise AssertionError(f"{wanted} never took the focus; Tab stops: {stops[1:]}")


def frame_nodes(application):
    """The frame's own accessibles: everything of the program's own process but the
    page's content, which the page's author names (WebKit's process describes it)."""
    pid = accessibility._quiet(application.get_process_id)
    nodes = []
    stack = accessibility.children(application)
    while stack:
        node = stack.pop()
        role = accessibility.role_of(node)
        if role in (accessibility.DOCUMENT_WEB, "scroll pane", accessibility.POPUP_MENU, accessibility.MENU,
                    accessibility.MENU_ITEM, "separator", "window"):
            continue
        if accessibility._quiet(node.get_process_id) != pid:
            continue
        nodes.append(node)
        stack.extend(accessibility.children(node))
    return nodes


# --- screen readers ----------------------------------------------------------------------

def test_every_frame_accessible_has_a_name_and_a_meaningful_role(sound_server, menu):
    app, window, application = start_with_music(menu)
    nodes = frame_nodes(application)
    described = [(accessibility.role_of(node), accessibility.name_of(node)) for node in nodes]
    assert all(name for _, name in described), f"unnamed accessibles: {described}"
    assert not {role for role, _ in described} & {"filler", "drawing area", "unknown"}, described
    for expected in [("title bar", "Title bar"), ("label", "Access"), ("push button", "Window menu"),
                     ("push button", "Close"), ("push button", "Maximise"), ("push button", "Minimise"),
                     ("status bar", "Status bar")]:
        assert expected in described, f"{expected} missing from {described}"
    status = accessibility.find(application, role="status bar")
    assert accessibility.find(status, role=accessibility.CHECK_BOX, name="Sound") is not None
    # The page's own tree stays reachable below the frame.
    assert accessibility.find(application, role=accessibility.HEADING, name="Heading") is not None
    window.close()
    assert app.wait_exit(EXIT_TIMEOUT) == 0, app.stderr_tail()


# --- keyboard ----------------------------------------------------------------------------

def test_tab_reaches_the_page_links_and_the_sound_box_and_no_unnamed_stop(sound_server, menu, desktop):
    app, window, application = start_with_music(menu)
    # The window opens with the focus on the page as a whole; the first Tab goes to its
    # first link, and the focus passes between page and frame with no stop in between,
    # both ways round.
    forward = tab_walk(desktop, application, "Tab", 6)
    assert forward == [FIRST_LINK, LAST_LINK, SOUND_BOX] * 2, f"Tab stops: {forward}"
    backward = tab_walk(desktop, application, "shift+Tab", 4, start=forward[-1])
    assert backward == [LAST_LINK, FIRST_LINK, SOUND_BOX, LAST_LINK], f"Shift+Tab stops: {backward}"
    window.close()
    assert app.wait_exit(EXIT_TIMEOUT) == 0, app.stderr_tail()


def test_shift_f10_and_the_menu_key_open_the_shortcut_menu_outside_the_page_only(sound_server, menu, desktop):
    app, window, application = start_with_music(menu)
    sound_box = SOUND_BOX
    tab_to(desktop, application, sound_box)
    for menu_key in ("shift+F10", "Menu"):
        key(desktop, menu_key)
        wait_until(lambda: "Exit" in app.showing_menu_items(), STATE_TIMEOUT,
                   f"the shortcut menu after {menu_key} on the Sound box")
        key(desktop, "Escape")
        wait_until(lambda: not app.showing_menu_items(), STATE_TIMEOUT, "the menu closed by Escape")
        wait_until(lambda: focused(application) == sound_box, STATE_TIMEOUT, "the focus back on the Sound box")

    tab_to(desktop, application, FIRST_LINK)
    key(desktop, "shift+F10")
    # An open menu would hold the keyboard: the Tab reaching the Sound box shows that
    # none opened.
    tab_to(desktop, application, sound_box)
    assert not app.showing_menu_items()
    window.close()
    assert app.wait_exit(EXIT_TIMEOUT) == 0, app.stderr_tail()


def test_alt_space_opens_the_window_menu_and_alt_f4_closes_the_window(sound_server, menu, desktop, child_env):
    # openbox keeps both keys for itself. A key sent to the window (XSendEvent) passes
    # by the window manager's grabs, as on a desktop that leaves the keys to the
    # program; GTK reads such a key only from core X events, which it is told to use.
    child_env["GDK_CORE_DEVICE_EVENTS"] = "1"
    app, window, application = start_with_music(menu)
    key(desktop, "--window", window.id, "alt+space")
    window_menu = ["Restore", "Move", "Minimise", "Maximise", "Close"]
    wait_until(lambda: app.showing_menu_items() == window_menu, STATE_TIMEOUT,
               "the window menu after Alt+Space", describe=lambda: app.showing_menu_items())
    key(desktop, "Escape")
    wait_until(lambda: not app.showing_menu_items(), STATE_TIMEOUT, "the window menu closed by Escape")
    # Only the press is sent: the window is gone before a release could reach it, and a
    # sent key leaves the real keyboard as it was.
    desktop.x.run(["xdotool", "keydown", "--window", window.id, "alt+F4"], check=True)
    assert app.wait_exit(EXIT_TIMEOUT) == 0, app.stderr_tail()


# --- text scale ----------------------------------------------------------------------------

def test_sound_box_grows_with_the_text_scale_and_stays_inside_the_status_bar(sound_server, menu, child_env):
    heights = {}
    for scale in ("1", "1.5"):
        child_env["GDK_DPI_SCALE"] = scale
        app, window, application = start_with_music(menu)
        box = app.wait_accessible(accessibility.CHECK_BOX, "Sound", WINDOW_TIMEOUT)
        status = accessibility.find(application, role="status bar")

        def inside():
            inner, outer = accessibility.extents(box), accessibility.extents(status)
            if not inner or not outer:
                return None
            fits = (outer[0] <= inner[0] and inner[0] + inner[2] <= outer[0] + outer[2]
                    and outer[1] <= inner[1] and inner[1] + inner[3] <= outer[1] + outer[3])
            return inner if fits else None
        placed = wait_until(inside, STATE_TIMEOUT, f"the Sound box inside the status bar at text scale {scale}",
                            describe=lambda: (accessibility.extents(box), accessibility.extents(status)))
        heights[scale] = placed[3]
        window.close()
        assert app.wait_exit(EXIT_TIMEOUT) == 0, app.stderr_tail()
    assert heights["1.5"] > heights["1"], f"the Sound box's height at each text scale: {heights}"


# --- contrast and placement ----------------------------------------------------------------

def luminance(pixel):
    def linear(channel):
        value = channel / 255
        return value / 12.92 if value <= 0.03928 else ((value + 0.055) / 1.055) ** 2.4
    red, green, blue = (linear(c) for c in pixel[:3])
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


def contrast(first, second):
    high, low = max(first, second), min(first, second)
    return (high + 0.05) / (low + 0.05)


def title_bar(menu, desktop, work_folder, scin, caption, name):
    menu.write("autorun.inf", f"[form]\r\nCaption={caption}\r\nscin={scin}\r\n")
    desktop.x.run(["xdotool", "mousemove", "0", "0"], check=True)
    app = menu.start()
    window = app.wait_window(WINDOW_TIMEOUT)

    def steady():
        first = desktop.screenshot(work_folder / f"{name}-a.png", window).crop(0, 0, 300, TITLE_BAR_HEIGHT)
        second = desktop.screenshot(work_folder / f"{name}-b.png", window).crop(0, 0, 300, TITLE_BAR_HEIGHT)
        same = all(first.pixel(x, y) == second.pixel(x, y) for y in range(TITLE_BAR_HEIGHT) for x in range(300))
        return second if same and window.title() == caption else None
    bar = wait_until(steady, WINDOW_TIMEOUT, "a steady title bar")
    button = app.wait_accessible(accessibility.PUSH_BUTTON, "Close", WINDOW_TIMEOUT)
    box = wait_until(lambda: accessibility.extents(button), WINDOW_TIMEOUT, "the Close button's extents")
    window.close()
    assert app.wait_exit(EXIT_TIMEOUT) == 0, app.stderr_tail()
    return bar, box[1] - window.geometry().y if window.geometry() else None


STYLES = ["MacOS", "WinXP", "DeepBlue", "Protein", "BlueGlass", "FromThemeFile", "example-theme"]


@pytest.mark.parametrize("style", STYLES)
def test_caption_reads_at_aa_contrast_sits_centred_and_the_buttons_stand_2_px_down(menu, desktop, work_folder, style):
    scin = style
    if style == "example-theme":
        menu.write("scin.sui", EXAMPLE_THEME.read_bytes())
        scin = "FromThemeFile"
    written, button_top = title_bar(menu, desktop, work_folder, scin, "Readable WWW", "written")
    blank, _ = title_bar(menu, desktop, work_folder, scin, "", "blank")
    # Text pixels are where the caption changed the bar; the bar behind them is the
    # same pixel without a caption.
    changed = []
    for y in range(TITLE_BAR_HEIGHT):
        for x in range(26, 200):
            text, behind = luminance(written.pixel(x, y)), luminance(blank.pixel(x, y))
            if abs(text - behind) > 0.02:
                changed.append((abs(text - behind), y, text, behind))
    assert len(changed) > 40, f"no caption found in {style}'s title bar"
    strongest = max(change for change, *_ in changed)
    # Glyph cores, not their anti-aliased edges, carry the text's colour.
    cores = [(text, behind) for change, _, text, behind in changed if change >= 0.8 * strongest]
    ratios = sorted(contrast(text, behind) for text, behind in cores)
    median = ratios[len(ratios) // 2]
    assert median >= AA_CONTRAST, f"{style}: caption contrast {median:.2f}:1"

    rows = [y for _, y, *_ in changed]
    text_middle = (min(rows) + max(rows)) / 2
    bar_middle = (TITLE_BAR_HEIGHT - 1) / 2
    assert abs(text_middle - bar_middle) <= 2.5, f"{style}: caption rows {min(rows)}-{max(rows)}"
    if button_top is not None:
        assert button_top == 2, f"{style}: buttons start {button_top} px down, not 2"
