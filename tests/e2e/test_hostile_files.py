"""Files a menu folder should never hold, and the program still starts on time.

Each of the files the program reads at start-up (autorun.inf, the theme scin.sui and the
splash picture qvz_splash.jpg) is replaced in turn by a 1 GB file (sparse, so it costs no
disk), a FIFO that no one writes to, or a link to /dev/zero. The main window must come up
within the usual deadline, and a splash picture that is no file at all is reported with
its reason.
"""

import os
import subprocess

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
