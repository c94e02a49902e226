"""The icon the program's windows carry (_NET_WM_ICON, read with python-xlib).

A menu made for Windows names its icon in autorun.inf's [autorun] section; the
error box, the splash and the main window all carry that picture, with every
size the icon file offers for the window manager. A menu that names none, or
names one the program cannot read, gets the program's own icon.
"""

import struct
import zlib
from pathlib import Path

import gi
import pytest
from Xlib import X, display

from harness import wait_until
from test_splash import is_splash

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

TIMEOUT = 15.0
EXIT_TIMEOUT = 10.0
OWN_ICON = Path(__file__).resolve().parents[2] / "resources" / "qvzmenu.ico"
PAGE = "<html><head><title>Icon</title></head><body><h1>Icon</h1></body></html>"

# The colour of each size in the test's icon file (0xAARRGGBB).
COLOURS = {16: 0xFFE01010, 32: 0xFF10C020, 48: 0xC01040F0, 256: 0xFFF0C000}


# --- writing and reading icon files ------------------------------------------------------

def bitmap_entry(size, colour):
    """A 32-bit bitmap entry of one colour, its top-left pixel transparent, with an empty mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):
        rows.append(b"".join(struct.pack("<I", 0 if (x, y) == (0, 0) else colour) for x in range(size)))
    return header + b"".join(rows) + bytes((size + 31) // 32 * 4 * size)


def png_entry(size, colour):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    pixel = bytes([colour >> 16 & 255, colour >> 8 & 255, colour & 255, colour >> 24])
    raw = b"".join(b"\0" + (bytes(4) if y == 0 else pixel) + pixel * (size - 1) for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def icon_file(entries):
    offset = 6 + 16 * len(entries)
    directory, data = b"", b""
    for size, bytes_ in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(bytes_), offset + len(data))
        data += bytes_
    return struct.pack("<HHH", 0, 1, len(entries)) + directory + data


def png_pixels(data):
    """A PNG's pixels as 0xAARRGGBB, rows from the top, decoded by GdkPixbuf."""
    loader = GdkPixbuf.PixbufLoader.new_with_type("png")
    loader.write(data)
    loader.close()
    pixbuf = loader.get_pixbuf()
    assert pixbuf.get_has_alpha() and pixbuf.get_n_channels() == 4
    width, stride, raw = pixbuf.get_width(), pixbuf.get_rowstride(), pixbuf.get_pixels()
    return [raw[y * stride + 4 * x + 3] << 24 | raw[y * stride + 4 * x] << 16 | raw[y * stride + 4 * x + 1] << 8
            | raw[y * stride + 4 * x + 2] for y in range(pixbuf.get_height()) for x in range(width)]


def entries_of(path):
    """{size: pixels} of the 32-bit bitmap and the PNG entries of an icon file, rows from the top."""
    data = Path(path).read_bytes()
    count = struct.unpack_from("<H", data, 4)[0]
    found = {}
    for index in range(count):
        width, _, _, _, _, bits, _, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * index)
        width = width or 256
        if data[offset:offset + 8] == b"\x89PNG\r\n\x1a\n":
            found[width] = png_pixels(data[offset:])
            continue
        if data[offset:offset + 4] != struct.pack("<I", 40) or bits != 32:
            continue
        start = offset + 40
        rows = [struct.unpack_from(f"<{width}I", data, start + 4 * width * row) for row in range(width)]
        found[width] = [pixel for row in reversed(rows) for pixel in row]
    return found


def window_icons(desktop, window):
    """{(width, height): pixels} of a window's _NET_WM_ICON, or None while it has none."""
    connection = display.Display(desktop.env["DISPLAY"])
    try:
        xwindow = connection.create_resource_object("window", int(window.id, 16))
        reply = xwindow.get_full_property(connection.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
    finally:
        connection.close()
    if reply is None:
        return None
    values, icons = list(reply.value), {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def wait_icons(desktop, app, which, what):
    """The icons of the first viewable window of the program for which `which` holds."""
    def found():
        for window in app.windows():
            if window.viewable() and which(window):
                icons = window_icons(desktop, window)
                if icons:
                    return icons
        return None
    return wait_until(found, TIMEOUT, f"{what} with an icon", abort=app.exit_reason)


def close_and_expect_clean_exit(app):
    app.wait_window(TIMEOUT, title="QVZ").close()
    assert app.wait_exit(EXIT_TIMEOUT) == 0, app.stderr_tail()


# --- tests --------------------------------------------------------------------------------

def test_error_box_splash_and_window_carry_the_ico_named_in_other_letter_case(menu, desktop):
    # A Windows disc: the file is Pics/MENU.ICO, autorun.inf names it as pics\menu.ico.
    menu.write("Pics/MENU.ICO", icon_file([(48, bitmap_entry(48, COLOURS[48])), (16, bitmap_entry(16, COLOURS[16])),
                                           (32, bitmap_entry(32, COLOURS[32])), (256, png_entry(256, COLOURS[256]))]))
    # No splash picture: an error box comes before the splash.
    menu.write("AUTORUN.INF", "[AutoRun]\r\nopen=qvzmenu\r\nICON=pics\\menu.ico\r\n"
                              "[form]\r\nUseSplash=1\r\nEffect=1\r\nDelaySplash=3000\r\n")
    menu.write("qvz.htm", PAGE)
    app = menu.start()

    expected = {(size, size): [0] + [colour] * (size * size - 1) for size, colour in COLOURS.items()}
    box = wait_icons(desktop, app, lambda window: not is_splash(window), "the error box")
    assert box == expected
    app.wait_dialog(TIMEOUT)
    app.click("OK")
    assert wait_icons(desktop, app, is_splash, "the splash") == expected
    assert wait_icons(desktop, app, lambda window: window.title() == "QVZ", "the main window") == expected
    close_and_expect_clean_exit(app)


@pytest.mark.parametrize("settings", [
    "[autorun]\nopen=qvzmenu\n",
    "[autorun]\nicon=qvzmenu.exe,0\n",
    "[autorun]\nicon=damaged.ico\n",
], ids=["nothing-named", "icon-inside-a-program", "damaged-file"])
def test_the_programs_own_icon_otherwise(menu, desktop, settings):
    menu.write("autorun.inf", settings)
    menu.write("damaged.ico", icon_file([(32, bitmap_entry(32, COLOURS[32]))])[:200])
    menu.write("qvz.htm", PAGE)
    app = menu.start()

    icons = wait_icons(desktop, app, lambda window: window.title() == "QVZ", "the main window")
    assert sorted(icons) == [(16, 16), (32, 32), (48, 48), (256, 256)]
    own = entries_of(OWN_ICON)
    assert sorted(own) == [16, 32, 48, 256]
    for size, pixels in own.items():
        assert icons[(size, size)] == pixels, f"the {size} \u00d7 {size} picture"
    close_and_expect_clean_exit(app)
