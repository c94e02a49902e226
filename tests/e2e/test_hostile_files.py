"""Files a menu folder should never hold, and the program still starts on time.

Each of the files the program reads at start-up (autorun.inf, the theme scin.sui and the
splash picture qvz_splash.jpg) is replaced in turn by a 1 GB file (sparse, so it costs no
disk), a FIFO that no one writes to, or a link to /dev/zero. The main window must come up
within the usual deadline, and a splash picture that is no file at all is reported with
its reason. So must it with files that are small but costly: a progressive JPEG of twenty
thousand scans, and theme pictures that are FIFOs or PNG bombs; the checker says what
the launcher does with them.
"""

import os
import struct
import subprocess
import zlib
from pathlib import Path

import pytest

import accessibility

# Generous: correctness, not speed. A normal start takes one to two seconds here.
LATEST_WINDOW = 10.0
GIGABYTE = 1 << 30
# libjpeg-turbo's message number for "Not a JPEG file" (JERR_NO_SOI).
JERR_NO_SOI = 53


def sparse_gigabyte(path, start=b""):
    """`start`, then zeros up to 1 GB, without writing the zeros."""
    path.write_bytes(start)
    os.truncate(path, GIGABYTE)


def fifo(path, start=b""):
    os.mkfifo(path)


def endless_zeros(path, start=b""):
    os.symlink("/dev/zero", path)


KINDS = {"gigabyte": sparse_gigabyte, "fifo": fifo, "dev-zero": endless_zeros}

NOT_A_FILE = "Not a regular file."


def small_jpeg(folder):
    target = folder / "small.jpg"
    subprocess.run(["convert", "-size", "64x48", "xc:#3080f0", str(target)],
                   check=True, capture_output=True, timeout=30)
    return target.read_bytes()


# (file replaced, its kind, settings written beside it or None when autorun.inf is the
# file, the start of a gigabyte file, the error box's reason or None for no box).
CASES = {
    "autorun-gigabyte-form-first": ("autorun.inf", "gigabyte", None, b"[form]\nCaption=Big\n", None),
    "autorun-gigabyte-of-zeros": ("autorun.inf", "gigabyte", None, b"", None),
    "autorun-fifo": ("autorun.inf", "fifo", None, b"", None),
    "autorun-dev-zero": ("autorun.inf", "dev-zero", None, b"", None),
    "theme-gigabyte": ("scin.sui", "gigabyte", "[form]\nscin=FromThemeFile\n", b"", None),
    "theme-fifo": ("scin.sui", "fifo", "[form]\nscin=FromThemeFile\n", b"", None),
    "theme-dev-zero": ("scin.sui", "dev-zero", "[form]\nscin=FromThemeFile\n", b"", None),
    "splash-gigabyte-of-zeros": ("qvz_splash.jpg", "gigabyte", "[form]\nUseSplash=1\nEffect=0\n", b"",
                                 f"JPEG error #{JERR_NO_SOI}."),
    "splash-gigabyte-after-a-picture": ("qvz_splash.jpg", "gigabyte", "[form]\nUseSplash=1\nEffect=0\n",
                                        "picture", None),
    "splash-fifo": ("qvz_splash.jpg", "fifo", "[form]\nUseSplash=1\nEffect=0\n", b"", NOT_A_FILE),
    "splash-dev-zero": ("qvz_splash.jpg", "dev-zero", "[form]\nUseSplash=1\nEffect=0\n", b"", NOT_A_FILE),
}


@pytest.mark.parametrize("name, kind, settings, start, reason", list(CASES.values()), ids=list(CASES))
def test_the_window_comes_on_time_whatever_the_file(menu, work_folder, name, kind, settings, start, reason):
    if settings is not None:
        menu.write("autorun.inf", settings)
    if start == "picture":
        start = small_jpeg(work_folder)
    KINDS[kind](menu.file(name), start)

    app = menu.start()
    if reason is not None:
        dialog = app.wait_dialog(LATEST_WINDOW)
        expected = f'Cannot open file "{menu.file(name)}". {reason}' if reason == NOT_A_FILE else reason
        assert expected in accessibility.texts(dialog), accessibility.dump(dialog)
        app.click("OK")
    window = app.wait_window(LATEST_WINDOW, title="Big" if start == b"[form]\nCaption=Big\n" else "QVZ")
    # The figure for the closing notes; the deadline above is the only assertion.
    print(f"{name} as {kind}: window after {app.elapsed():.2f} s")
    app.close_and_expect_clean_exit(window)


# --- small files that are costly to read ------------------------------------------------

# libjpeg's message number for a senseless progression (JERR_BAD_PROGRESSION), which a
# picture past the decoder's bounds on scans or time is refused with.
JERR_BAD_PROGRESSION = 16
# Every picture slot of a theme: three title sections and four buttons in three states.
THEME_PICTURE_KEYS = ["title-left", "title-middle", "title-right"] + [
    f"{button}-{state}" for button in ("control-box", "close", "maximize", "minimize")
    for state in ("normal", "hover", "pressed")]


def checker_says(menu):
    """The checker's report on the menu folder, which must come within the deadline too."""
    checker = Path(os.environ["QVZMENU_BINARY"]).parent / "qvzmenu-check"
    result = subprocess.run([str(checker), str(menu.path)], capture_output=True, text=True,
                            timeout=LATEST_WINDOW)
    return result.stdout


def many_scan_jpeg(folder, scans):
    """A progressive picture whose last scan is repeated until it has `scans` scans. Of one
    colour, each scan is a dozen bytes, yet asks the decoder for a pass over the picture:
    twenty thousand take a quarter of a megabyte and about ten seconds here."""
    source = folder / "progressive.jpg"
    subprocess.run(["convert", "-size", "1024x768", "xc:#3080f0", "-interlace", "JPEG", str(source)],
                   check=True, capture_output=True, timeout=30)
    picture = source.read_bytes()
    last_scan = picture.rindex(b"\xff\xda")
    repeats = scans - picture.count(b"\xff\xda")
    return picture[:-2] + picture[last_scan:-2] * repeats + picture[-2:]


def png_bomb(side):
    """A grey PNG of `side` x `side` pixels, all black: about a thousandth of its pixels'
    size on disk."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    packer = zlib.compressobj(9)
    row = b"\0" * (side + 1)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def test_a_jpeg_of_twenty_thousand_scans_is_reported_as_damaged_on_time(menu, work_folder):
    menu.write("autorun.inf", "[form]\nUseSplash=1\nEffect=0\n")
    menu.file("qvz_splash.jpg").write_bytes(many_scan_jpeg(work_folder, 20000))

    app = menu.start()
    dialog = app.wait_dialog(LATEST_WINDOW)
    assert f"JPEG error #{JERR_BAD_PROGRESSION}." in accessibility.texts(dialog), accessibility.dump(dialog)
    print(f"20,000 scans ({menu.file('qvz_splash.jpg').stat().st_size} bytes): error box after {app.elapsed():.2f} s")
    app.click("OK")
    window = app.wait_window(LATEST_WINDOW, title="QVZ")
    print(f"20,000 scans: window after {app.elapsed():.2f} s")
    app.close_and_expect_clean_exit(window)
    assert f"JPEG error #{JERR_BAD_PROGRESSION}." in checker_says(menu)


def fifo_picture(menu, path):
    os.mkfifo(path)


def stdin_picture(menu, path):
    os.symlink("/dev/stdin", path)


def bomb_picture(menu, path):
    path.write_bytes(png_bomb(10000))


# (how the picture is made, what the checker says of it or None for nothing).
THEME_PICTURES = {
    "fifo": (fifo_picture, "cannot be read (Not a regular file)"),
    "link-to-stdin": (stdin_picture, "cannot be read (Not a regular file)"),
    "png-bomb-in-every-slot": (bomb_picture, None),
}


@pytest.mark.parametrize("make, checker_text", list(THEME_PICTURES.values()), ids=list(THEME_PICTURES))
def test_the_window_comes_on_time_whatever_the_theme_pictures(menu, make, checker_text):
    menu.write("autorun.inf", "[form]\nscin=FromThemeFile\n")
    menu.write("scin.sui", "".join(f"{key} = art.png\n" for key in THEME_PICTURE_KEYS))
    make(menu, menu.file("art.png"))

    app = menu.start()
    window = app.wait_window(LATEST_WINDOW, title="QVZ")
    peak = next(line for line in Path(f"/proc/{app.pid}/status").read_text().splitlines() if line.startswith("VmHWM"))
    print(f"theme pictures {make.__name__}: window after {app.elapsed():.2f} s, {peak}")
    app.close_and_expect_clean_exit(window)
    if checker_text is not None:
        assert checker_text in checker_says(menu)
