"""The main window's skinned frame as a user meets it: title, size, style, theme file,
and a title bar that behaves like one under a real window manager (openbox).

Title buttons are found by their accessible names and then clicked with the real
pointer (xdotool), so hover and press go through the same path as a person's mouse.
"""

import random
import shutil
from pathlib import Path

import pytest

import accessibility
from harness import form_settings, wait_until
from screenshots import difference

REPOSITORY = Path(__file__).resolve().parents[2]
EXAMPLE_THEME = REPOSITORY / "examples" / "theme" / "scin.sui"

DESIGN_SIZE = (672, 489)
TITLE_BAR_HEIGHT = 32
WINDOW_TIMEOUT = 10.0
STATE_TIMEOUT = 5.0


# --- helpers ----------------------------------------------------------------------------

def start(menu, **keys):
    menu.write("autorun.inf", form_settings(**keys))
    app = menu.start()
    window = app.wait_window(WINDOW_TIMEOUT)
    return app, window


def xdotool(desktop, *args):
    desktop.x.run(["xdotool", *[str(a) for a in args]], check=True)


def park_pointer(desktop):
    """Moves the pointer to the screen's corner, away from any window."""
    xdotool(desktop, "mousemove", 0, 0)


def size_of(window):
    geometry = window.geometry()
    return None if geometry is None else (geometry.width, geometry.height)


def title_button(app, name):
    """The screen centre of the title button called `name`, once it is on screen."""
    node = app.wait_accessible(accessibility.PUSH_BUTTON, name, WINDOW_TIMEOUT)

    def centre():
        box = accessibility.extents(node)
        if box is None or box[2] <= 0 or box[3] <= 0:
            return None
        return (box[0] + box[2] // 2, box[1] + box[3] // 2, box)
    return wait_until(centre, WINDOW_TIMEOUT, f"the extents of the {name!r} button", abort=app.exit_reason)


def click_title_button(desktop, app, name, clicks=1):
    x, y, _ = title_button(app, name)
    xdotool(desktop, "mousemove", x, y)
    xdotool(desktop, "click", "--repeat", clicks, "--delay", 80, 1)


def title_bar(desktop, window, path):
    """A screenshot of the window's title bar, the window's own pixels only."""
    picture = desktop.screenshot(path, window)
    return picture.crop(0, 0, picture.width, TITLE_BAR_HEIGHT)


def painted_title_bar(desktop, window, path):
    """Waits until two screenshots in a row agree, so the bar is fully painted."""
    previous = {"bar": None}

    def settled():
        bar = title_bar(desktop, window, path)
        done = previous["bar"] is not None and difference(bar, previous["bar"]) < 0.01
        previous["bar"] = bar
        return bar if done else None
    return wait_until(settled, WINDOW_TIMEOUT, "a steady title bar")


# --- title ------------------------------------------------------------------------------

TITLES = {
    "caption-value": ({"Caption": "Product disc"}, "Product disc"),
    "empty-caption": ({"Caption": ""}, ""),
    "default-caption": ({}, "QVZ"),
}


@pytest.mark.parametrize("keys, expected", list(TITLES.values()), ids=list(TITLES))
def test_title_is_the_caption(menu, keys, expected):
    app, window = start(menu, **keys)
    assert window.title() == expected, window.describe()
    wait_until(lambda: expected in app.frame_names(), WINDOW_TIMEOUT, f"an accessible frame named {expected!r}",
               abort=app.exit_reason, describe=lambda: repr(app.frame_names()))
    app.close_and_expect_clean_exit(window)


def test_window_manager_draws_no_decorations(menu):
    app, window = start(menu)
    assert window.frame_extents() == (0, 0, 0, 0), window.describe()
    # The program's own title buttons stand in for the window manager's.
    for name in ("Window menu", "Close", "Maximise", "Minimise"):
        _, _, box = title_button(app, name)
        assert box[2:] == (19, 19), f"{name} is {box}"
    app.close_and_expect_clean_exit(window)


# --- size -------------------------------------------------------------------------------

SIZES = {
    "custorm-without-sizes": ({"size": "Custorm"}, (680, 523)),
    "custorm-with-sizes": ({"size": "Custorm", "sizeW": 800, "sizeh": 560}, (800, 560)),
    "custorm-below-the-minimum": ({"size": "Custorm", "sizeW": 40, "sizeh": 30}, (260, 140)),
    "custorm-below-protein-minimum": ({"size": "Custorm", "sizeW": 40, "sizeh": 30, "scin": "Protein"}, (320, 180)),
    "custom-keeps-the-design": ({"size": "Custom", "sizeW": 800, "sizeh": 560}, DESIGN_SIZE),
    "lower-case-fullscreen-keeps-the-design": ({"size": "fullscreen"}, DESIGN_SIZE),
    "absent-keeps-the-design": ({"sizeW": 800, "sizeh": 560}, DESIGN_SIZE),
}


@pytest.mark.parametrize("keys, expected", list(SIZES.values()), ids=list(SIZES))
def test_window_size(menu, keys, expected):
    app, window = start(menu, **keys)
    wait_until(lambda: size_of(window) == expected, STATE_TIMEOUT, f"a {expected} window",
               describe=window.describe)
    assert not window.states() & {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}, window.describe()
    app.close_and_expect_clean_exit(window)


def test_fullscreen_maximises_once_shown_and_ignores_the_sizes(menu, desktop):
    app, window = start(menu, size="Fullscreen", sizeW=500, sizeh=400)
    wait_until(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window.states(), STATE_TIMEOUT,
               "the window maximised", describe=window.describe)
    screen_width, _ = desktop.x.screen_size()
    wait_until(lambda: size_of(window) and size_of(window)[0] == screen_width, STATE_TIMEOUT,
               "the window as wide as the screen", describe=window.describe)
    app.close_and_expect_clean_exit(window)


# --- styles and themes ------------------------------------------------------------------

STYLES = ["MacOS", "WinXP", "DeepBlue", "Protein", "BlueGlass", "FromThemeFile"]


def style_title_bar(menu, desktop, work_folder, scin, theme=None):
    if theme is not None:
        menu.write("scin.sui", theme)
    park_pointer(desktop)
    app, window = start(menu, Caption="Styled", scin=scin)
    bar = painted_title_bar(desktop, window, work_folder / f"{scin}.png")
    app.close_and_expect_clean_exit(window)
    return bar


def test_each_style_has_its_own_title_bar_and_others_look_like_deep_blue(menu, desktop, work_folder):
    theme = EXAMPLE_THEME.read_bytes()
    bars = {scin: style_title_bar(menu, desktop, work_folder, scin, theme if scin == "FromThemeFile" else None)
            for scin in STYLES}
    for index, first in enumerate(STYLES):
        for second in STYLES[index + 1:]:
            assert difference(bars[first], bars[second]) > 10, f"{first} and {second} look alike"
    for scin in ("MacOs", "Nonsense"):
        bar = style_title_bar(menu, desktop, work_folder, scin)
        assert difference(bar, bars["DeepBlue"]) < 1, f"scin={scin} does not look like DeepBlue"


def status_strip(desktop, window, path):
    """The window's bottom rows: the status strip above the one-pixel border."""
    picture = desktop.screenshot(path, window)
    return picture.crop(0, picture.height - 24, picture.width, 24)


# The strip stays DeepBlue in every style, and under a theme file that colours
# the frame but says nothing of the strip.
STRIP_STYLES = {
    "DeepBlue": None,
    "MacOS": None,
    "WinXP": None,
    "Protein": None,
    "BlueGlass": None,
    "FromThemeFile": "face = #e00000\ntitle-top = #404040\ntitle-bottom = #00a000\n",
}


def test_status_strip_stays_deep_blue(menu, desktop, work_folder):
    strips = {}
    columns = {}
    for scin, theme in STRIP_STYLES.items():
        if theme is not None:
            menu.write("scin.sui", theme)
        park_pointer(desktop)
        app, window = start(menu, scin=scin)
        painted_title_bar(desktop, window, work_folder / "settle.png")
        strip = status_strip(desktop, window, work_folder / f"{scin}-status.png")
        # The strip's right half: the Sound box never covers it.
        strips[scin] = strip.crop(strip.width // 2, strip.height - 19, strip.width // 2 - 2, 18)
        columns[scin] = [strip.pixel(strip.width * 3 // 4, y) for y in range(strip.height - 1)]
        app.close_and_expect_clean_exit(window)
    for scin, strip in strips.items():
        # DeepBlue's strip: the navy line over a band fading into light grey.
        assert (8, 18, 52) in columns[scin], f"scin={scin}: {columns[scin]}"
        assert columns[scin][-1] == (232, 232, 232), f"scin={scin}: {columns[scin]}"
        assert difference(strip, strips["DeepBlue"]) < 1, f"scin={scin} has a strip of its own"


def test_theme_file_colours_the_status_strip(menu, desktop, work_folder):
    menu.write("scin.sui", "title-top = #404040\nstatus-face = #e00000\nstatus-line = #0000f0\n")
    park_pointer(desktop)
    app, window = start(menu, scin="FromThemeFile")
    painted_title_bar(desktop, window, work_folder / "settle.png")
    strip = status_strip(desktop, window, work_folder / "themed-status.png")
    column = [strip.pixel(strip.width * 3 // 4, y) for y in range(24)]
    app.close_and_expect_clean_exit(window)
    # From the top: the page, the 2-pixel line, the band fading into the face,
    # the window's border.
    lines = [y for y, colour in enumerate(column) if colour == (0, 0, 240)]
    assert len(lines) == 2 and lines[1] == lines[0] + 1, column
    band = column[lines[1] + 1:-1]
    assert band and all(r > 200 and g == b for r, g, b in band), column
    assert abs(band[-1][0] - 224) <= 2 and band[-1][1] <= 8, column


DAMAGED_THEMES = {
    "empty": b"",
    "truncated": EXAMPLE_THEME.read_bytes()[:150],
    "garbage": bytes(random.Random(4).randrange(256) for _ in range(4000)),
    "unreadable-pictures": b"title-left = left.png\nclose-normal = close.png\ntitle-middle = missing.png\n",
}


@pytest.mark.parametrize("theme", list(DAMAGED_THEMES.values()), ids=list(DAMAGED_THEMES))
def test_damaged_theme_file_still_shows_the_window(menu, theme):
    menu.write("left.png", b"\x89PNG\r\n\x1a\n" + b"\x00" * 40)
    menu.write("close.png", b"not a picture at all")
    menu.write("scin.sui", theme)
    app, window = start(menu, Caption="Damaged", scin="FromThemeFile")
    assert window.title() == "Damaged"
    _, _, box = title_button(app, "Close")
    assert box[2:] == (19, 19)
    app.close_and_expect_clean_exit(window)


def test_theme_pictures_replace_the_drawn_title(menu, desktop, work_folder):
    park_pointer(desktop)
    plain = style_title_bar(menu, desktop, work_folder, "FromThemeFile", "title-top = #808080\n")
    shutil.copyfile(work_folder / "FromThemeFile.png", work_folder / "plain.png")
    # A one-colour picture made by the test: bright green where the bar was grey.
    from gi.repository import GdkPixbuf
    picture = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 97, 32)
    picture.fill(0x00FF00FF)
    picture.savev(str(menu.file("left.png")), "png", [], [])
    pictured = style_title_bar(menu, desktop, work_folder, "FromThemeFile",
                               "title-top = #808080\ntitle-left = left.png\n")
    assert pictured.pixel(50, 20)[1] > 200 and pictured.pixel(50, 20)[0] < 60, pictured.pixel(50, 20)
    assert difference(plain, pictured) > 5


def test_sharper_picture_on_a_scale_2_screen(menu, desktop, work_folder, child_env):
    from gi.repository import GdkPixbuf
    for name, width, height, colour in (("left.png", 97, 32, 0x00FF00FF), ("left@2x.png", 194, 64, 0xFF0000FF)):
        picture = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, width, height)
        picture.fill(colour)
        picture.savev(str(menu.file(name)), "png", [], [])
    theme = "title-top = #808080\ntitle-left = left.png\n"
    park_pointer(desktop)
    ordinary = style_title_bar(menu, desktop, work_folder, "FromThemeFile", theme).pixel(50, 20)
    child_env["GDK_SCALE"] = "2"
    sharp = style_title_bar(menu, desktop, work_folder, "FromThemeFile", theme).pixel(100, 20)
    assert ordinary[1] > 200 and ordinary[0] < 60, f"the ordinary picture at scale 1: {ordinary}"
    assert sharp[0] > 200 and sharp[1] < 60, f"the @2x picture at scale 2: {sharp}"


def caption_rows(bar, left, right):
    """The rows of the title bar where the white caption's glyphs lie."""
    return [y for y in range(bar.height)
            if any(min(bar.pixel(x, y)) > 200 for x in range(left, right))]


def test_caption_stays_within_the_bar_at_larger_text(menu, desktop, work_folder, child_env):
    park_pointer(desktop)
    extents = {}
    for scale in ("1", "1.5", "3"):
        child_env["GDK_DPI_SCALE"] = scale
        app, window = start(menu, Caption="Product disc (gyp|)")
        bar = painted_title_bar(desktop, window, work_folder / f"caption-{scale}.png")
        app.close_and_expect_clean_exit(window)
        rows = caption_rows(bar, 30, bar.width - 80)
        assert rows, f"no caption at text scale {scale}"
        extents[scale] = (rows[0], rows[-1])
    one, larger, largest = extents["1"], extents["1.5"], extents["3"]
    # Larger text makes a larger caption, but one that keeps 8 pixels from
    # the bar's edges (its lower edge line included), however large the text.
    assert larger[1] - larger[0] > one[1] - one[0], extents
    for top, bottom in (larger, largest):
        assert top >= 8 and bottom <= TITLE_BAR_HEIGHT - 9, extents
    assert largest[1] - largest[0] <= larger[1] - larger[0] + 1, extents


# --- title bar behaviour ----------------------------------------------------------------

def test_close_button_ends_the_program_with_exit_code_0(menu, desktop):
    app, _ = start(menu)
    click_title_button(desktop, app, "Close")
    app.expect_clean_exit()


def test_close_asked_for_before_the_window_appears_ends_the_program(menu):
    # The frame is drawn off screen while the start-up pause lasts, and an assistive
    # technology can already press its buttons then.
    menu.write("autorun.inf", form_settings(Caption="Early close"))
    menu.write("qvz.htm", "<html><body><h1>Early</h1></body></html>")
    app = menu.start()
    app.click("Close", timeout=WINDOW_TIMEOUT)
    app.expect_clean_exit()


def test_minimise_button_iconifies_the_window(menu, desktop):
    app, window = start(menu)
    click_title_button(desktop, app, "Minimise")
    wait_until(lambda: "HIDDEN" in window.states() or not window.viewable(), STATE_TIMEOUT,
               "the window minimised", describe=window.describe)
    assert app.running
    app.kill()


def test_maximise_button_and_double_click_toggle_maximised(menu, desktop):
    app, window = start(menu)
    maximised = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
    click_title_button(desktop, app, "Maximise")
    wait_until(lambda: maximised <= window.states(), STATE_TIMEOUT, "maximised by the button",
               describe=window.describe)
    click_title_button(desktop, app, "Maximise")
    wait_until(lambda: not window.states() & maximised and size_of(window) == DESIGN_SIZE, STATE_TIMEOUT,
               "restored by the button", describe=window.describe)

    geometry = window.geometry()
    xdotool(desktop, "mousemove", geometry.x + geometry.width // 2, geometry.y + 12)
    xdotool(desktop, "click", "--repeat", 2, "--delay", 60, 1)
    wait_until(lambda: maximised <= window.states(), STATE_TIMEOUT, "maximised by a double click",
               describe=window.describe)
    app.close_and_expect_clean_exit(window)


def alt_right_drag(desktop, window):
    """The window manager's own resize: Alt and the right button dragged from inside the window."""
    geometry = window.geometry()
    x, y = geometry.x + geometry.width - 40, geometry.y + geometry.height - 60
    xdotool(desktop, "mousemove", x, y)
    xdotool(desktop, "keydown", "alt")
    xdotool(desktop, "mousedown", 3)
    for step in range(1, 11):
        xdotool(desktop, "mousemove", x + 15 * step, y + 10 * step)
    xdotool(desktop, "mouseup", 3)
    xdotool(desktop, "keyup", "alt")


def configure_request(desktop, window):
    """A client's resize of the window (XResizeWindow), which the window manager vets."""
    xdotool(desktop, "windowsize", window.id, 822, 589)


def ewmh_request(desktop, window):
    """_NET_MOVERESIZE_WINDOW, a pager's or a tool's request for a new size."""
    geometry = window.geometry()
    desktop.x.run(["wmctrl", "-i", "-r", window.id, "-e", f"0,{geometry.x},{geometry.y},822,589"], check=True)


def after_maximise_and_restore(desktop, app, window):
    maximised = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
    click_title_button(desktop, app, "Maximise")
    wait_until(lambda: maximised <= window.states(), STATE_TIMEOUT, "maximised", describe=window.describe)
    click_title_button(desktop, app, "Maximise")
    wait_until(lambda: not window.states() & maximised and size_of(window) == DESIGN_SIZE, STATE_TIMEOUT,
               "restored", describe=window.describe)
    configure_request(desktop, window)


RESIZES = {
    "alt-right-drag": lambda desktop, app, window: alt_right_drag(desktop, window),
    "configure-request": lambda desktop, app, window: configure_request(desktop, window),
    "ewmh-request": lambda desktop, app, window: ewmh_request(desktop, window),
    "restored-after-maximise": after_maximise_and_restore,
}


@pytest.mark.parametrize("resize", list(RESIZES.values()), ids=list(RESIZES))
def test_window_manager_cannot_resize_the_window(menu, desktop, resize):
    app, window = start(menu)
    wait_until(lambda: size_of(window) == DESIGN_SIZE, STATE_TIMEOUT, "the designed size", describe=window.describe)
    resize(desktop, app, window)
    # A move asked for afterwards is handled after the resize: once the window
    # has moved, the window manager has answered the resize too.
    before = window.geometry()
    xdotool(desktop, "windowmove", window.id, before.x + 17, before.y + 11)
    wait_until(lambda: window.geometry() and (window.geometry().x, window.geometry().y) != (before.x, before.y),
               STATE_TIMEOUT, "the window moved", describe=window.describe)
    assert size_of(window) == DESIGN_SIZE, window.describe()
    app.close_and_expect_clean_exit(window)


def test_maximised_window_has_square_corners(menu, desktop, work_folder):
    park_pointer(desktop)
    app, window = start(menu, scin="Protein")

    def corner_and_bar(name):
        bar = painted_title_bar(desktop, window, work_folder / name)
        return bar.pixel(2, 2), bar.pixel(24, 2)
    corner, bar = corner_and_bar("restored.png")
    assert sum(abs(a - b) for a, b in zip(corner, bar)) > 60, f"a round corner {corner} against the bar {bar}"
    click_title_button(desktop, app, "Maximise")
    wait_until(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window.states(), STATE_TIMEOUT, "maximised",
               describe=window.describe)
    park_pointer(desktop)
    wait_until(lambda: size_of(window)[0] == desktop.x.screen_size()[0], STATE_TIMEOUT, "the window as wide as the screen",
               describe=window.describe)
    corner, bar = corner_and_bar("maximised.png")
    assert sum(abs(a - b) for a, b in zip(corner, bar)) < 30, f"the corner {corner} against the bar {bar}"
    app.close_and_expect_clean_exit(window)


def test_dragging_the_title_bar_moves_the_window(menu, desktop):
    app, window = start(menu)
    before = window.geometry()
    x, y = before.x + before.width // 2, before.y + 12
    xdotool(desktop, "mousemove", x, y)
    xdotool(desktop, "mousedown", 1)
    for step in range(1, 11):
        xdotool(desktop, "mousemove", x - 12 * step, y + 8 * step)
    xdotool(desktop, "mouseup", 1)
    wait_until(lambda: window.geometry() and abs(window.geometry().x - (before.x - 120)) <= 3
               and abs(window.geometry().y - (before.y + 80)) <= 3,
               STATE_TIMEOUT, "the window moved by the drag", describe=window.describe)
    app.close_and_expect_clean_exit(window)


def test_mouse_over_picture_shows_on_a_title_button(menu, desktop, work_folder):
    park_pointer(desktop)
    app, window = start(menu)
    x, y, box = title_button(app, "Close")
    geometry = window.geometry()
    left, top = box[0] - geometry.x, box[1] - geometry.y

    def button_picture(name):
        return desktop.screenshot(work_folder / name, window).crop(left, top, 19, 19)
    normal = wait_until(lambda: button_picture("normal.png"), STATE_TIMEOUT, "a picture of the button")
    xdotool(desktop, "mousemove", x, y)
    wait_until(lambda: difference(button_picture("hover.png"), normal) > 10, STATE_TIMEOUT,
               "the button's mouse-over picture")
    park_pointer(desktop)
    wait_until(lambda: difference(button_picture("after.png"), normal) < 1, STATE_TIMEOUT,
               "the button's normal picture again")
    app.close_and_expect_clean_exit(window)


def test_window_menu_maximises_the_fixed_size_window(menu, desktop):
    app, window = start(menu)
    click_title_button(desktop, app, "Window menu")
    application = app.accessible()
    item = wait_until(lambda: accessibility.find(application, role=accessibility.MENU_ITEM, name="Maximise"),
                      STATE_TIMEOUT, "the Maximise item")
    assert accessibility.click(item)
    wait_until(lambda: {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= window.states(), STATE_TIMEOUT,
               "maximised from the window menu", describe=window.describe)
    app.close_and_expect_clean_exit(window)


# The shortcut menu's design: the selected item's fill and the bar down the left.
DEEP_BLUE_MENU_SELECTED = (68, 74, 160)
DEEP_BLUE_MENU_BAR = (214, 211, 206)


def menu_pixels(desktop, window, path):
    """How many pixels around the window show the selected item's fill and the menu's bar."""
    geometry = window.geometry()
    screen = desktop.screenshot(path)
    area = screen.crop(geometry.x - 50, geometry.y - 50, geometry.width + 300, geometry.height + 200)
    colours = area.colours()
    return colours.get(DEEP_BLUE_MENU_SELECTED, 0), colours.get(DEEP_BLUE_MENU_BAR, 0)


def test_window_menu_and_shortcut_menu_stay_deep_blue_in_another_style(menu, desktop, work_folder):
    park_pointer(desktop)
    app, window = start(menu, scin="WinXP")
    assert menu_pixels(desktop, window, work_folder / "none.png") == (0, 0)
    menus = {
        "window menu": lambda: click_title_button(desktop, app, "Window menu"),
        "shortcut menu": lambda: (xdotool(desktop, "mousemove", window.geometry().x + window.geometry().width - 60,
                                          window.geometry().y + window.geometry().height - 8),
                                  xdotool(desktop, "click", 3)),
    }
    for name, open_menu in menus.items():
        open_menu()
        # The first item that can be chosen is selected from the keyboard.
        xdotool(desktop, "key", "Down")
        wait_until(lambda: min(menu_pixels(desktop, window, work_folder / f"{name}.png")) > 100, STATE_TIMEOUT,
                   f"the {name} in DeepBlue's colours",
                   describe=lambda: repr(menu_pixels(desktop, window, work_folder / f"{name}.png")))
        xdotool(desktop, "key", "Escape")
        wait_until(lambda: menu_pixels(desktop, window, work_folder / "closed.png") == (0, 0), STATE_TIMEOUT,
                   f"the {name} closed")
    app.close_and_expect_clean_exit(window)


def test_control_box_opens_the_window_menu(menu, desktop):
    app, window = start(menu)
    click_title_button(desktop, app, "Window menu")
    application = app.accessible()
    expected = ["Restore", "Move", "Minimise", "Maximise", "Close"]

    def items():
        names = [accessibility.name_of(node) for node in
                 accessibility.find_all(application, role=accessibility.MENU_ITEM)
                 if "showing" in accessibility.states(node)]
        return names if names == expected else None
    wait_until(items, STATE_TIMEOUT, f"menu items {expected}")
    item = accessibility.find(application, role=accessibility.MENU_ITEM, name="Close")
    assert accessibility.click(item)
    app.expect_clean_exit()
