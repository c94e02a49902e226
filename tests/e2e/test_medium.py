"""The example menu as it goes on a stick or disc: started through its autorun.sh.

The image-backed rows put the menu on FAT and ISO 9660 media mounted as a visitor's
machine mounts them (see mounts.py).
"""

import contextlib
import os
import shutil
import stat
import subprocess
import tempfile
from pathlib import Path
from types import SimpleNamespace

import pytest

import mounts
from harness import launcher_process, wait_handed, wait_until
from test_links import TIMEOUT, Session

START_TITLE = "Example menu"
SECOND_TITLE = "About"
EXAMPLE_MENU = Path(__file__).resolve().parents[2] / "examples" / "menu"


def lay_out_example(menu):
    for source in EXAMPLE_MENU.rglob("*"):
        if source.is_file():
            # Modes too: autorun.sh keeps its execute bit where the medium can hold one.
            shutil.copymode(source, menu.copy_in(source, source.relative_to(EXAMPLE_MENU)))


def strip_execute_bits(folder):
    for path in [folder, *folder.rglob("*")]:
        mode = path.stat().st_mode
        if path.is_file():
            path.chmod(mode & ~(stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH))


def example_caption():
    for line in (EXAMPLE_MENU / "autorun.inf").read_text().splitlines():
        if line.lower().startswith("caption="):
            return line.split("=", 1)[1].strip()
    raise AssertionError("the example menu has no Caption")


@pytest.mark.parametrize("executable", [True, False], ids=["execute-bits", "no-execute-bits"])
def test_autorun_script_starts_the_menu_from_another_folder(menu, desktop, spy_desktop, work_folder, executable):
    lay_out_example(menu)
    if not executable:
        strip_execute_bits(menu.path)
        assert not os.access(menu.binary, os.X_OK)
    elsewhere = another_folder(work_folder)

    app = start_autorun(menu, menu.path, elsewhere)
    use_example_menu(app, desktop, spy_desktop, menu.path)


def another_folder(work_folder):
    """A current directory holding a wrong autorun.inf, so reading settings from it shows."""
    elsewhere = work_folder / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "autorun.inf").write_text("[form]\nCaption=Wrong folder\n")
    return elsewhere


def start_autorun(menu, root, cwd, through_shell=True):
    """Runs `root`/autorun.sh (with /bin/sh, or directly) and points the App at the menu program itself.

    The script runs the launcher as its child and execs the dynamic loader in its own
    place when that fails, so the program is whichever process of the group names the
    launcher on its command line.
    """
    shell = ["/bin/sh"] if through_shell else []
    app = menu.start(argv=[*shell, str(root / "autorun.sh")], cwd=cwd)
    app.pid = wait_until(lambda: launcher_process(root / "qvzmenu", group=app.process.pid), TIMEOUT,
                         f"the launcher started by {root}/autorun.sh", abort=app.exit_reason)
    return app


def use_example_menu(app, desktop, spy_desktop, root):
    window = app.wait_window(title=example_caption(), timeout=20)
    session = Session(app, desktop)
    session.wait_page(START_TITLE)
    session.click("Read the guide (PDF)")
    wait_handed(spy_desktop, app, "pdf", SimpleNamespace(path=root), "guide.pdf")
    session.click("More about this menu")
    session.wait_page(SECOND_TITLE)

    app.close_and_expect_clean_exit(window)


# --- the menu on a mounted medium ---------------------------------------------------------

@contextlib.contextmanager
def on_medium(kind, menu, scratch):
    """The menu folder on a medium of `kind` (see mounts.MEDIA), mounted; every program
    started from it is stopped before it is unmounted."""
    reason = mounts.missing()
    if reason:
        pytest.skip(f"no FUSE mounts of images: {reason}")
    with mounts.MEDIA[kind](menu.path, scratch) as root:
        try:
            yield root
        finally:
            menu.stop_all()


def test_media_are_mounted_as_a_visitor_sees_them():
    """Modes enforced for root and for an ordinary user alike; 8.3 names on a plain disc."""
    reason = mounts.missing()
    if reason:
        pytest.skip(f"no FUSE mounts of images: {reason}")
    nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    # kind: (file mode, folder mode, [run directly by root, by nobody], START-HERE.txt's name)
    expected = {
        "fat": (0o644, 0o755, [False, False], "START-HERE.txt"),
        "iso-plain": (0o444, 0o555, [False, False], "start_he.txt"),
        "iso-joliet": (0o444, 0o555, [False, False], "START-HERE.txt"),
        "iso-rock-ridge": (0o755, 0o755, [True, True], "START-HERE.txt"),
    }
    seen = {}
    # A scratch folder the ordinary user can walk through, unlike the test's own.
    with tempfile.TemporaryDirectory(prefix="qvz-media-") as scratch:
        scratch = Path(scratch)
        scratch.chmod(0o755)
        content = scratch / "content"
        (content / "folder").mkdir(parents=True)
        shutil.copyfile("/bin/true", content / "program")
        (content / "program").chmod(0o755)
        (content / "START-HERE.txt").write_text("read me\n")
        for kind, medium in mounts.MEDIA.items():
            with medium(content, scratch / kind) as root:
                note = next(path.name for path in root.iterdir() if path.name.lower().startswith("start"))
                runs = [subprocess.run([*who, str(root / "program")], capture_output=True).returncode == 0
                        for who in (["env"], nobody)]
                seen[kind] = (stat.S_IMODE((root / "program").stat().st_mode),
                              stat.S_IMODE((root / "folder").stat().st_mode), runs, note)
    assert seen == expected


# How a row's autorun.sh is started: by /bin/sh (as GNOME does) or directly (as a
# double-click does, where the medium keeps its execute bit).
ROWS = {
    "fat": ("fat", True),
    "iso-rock-ridge": ("iso-rock-ridge", True),
    "iso-rock-ridge-run-directly": ("iso-rock-ridge", False),
    "iso-joliet": ("iso-joliet", True),
    "iso-plain": ("iso-plain", True),
}


@pytest.mark.parametrize("row", ROWS)
def test_autorun_script_starts_the_menu_from_a_mounted_image(menu, desktop, spy_desktop, work_folder, row):
    kind, through_shell = ROWS[row]
    lay_out_example(menu)

    with on_medium(kind, menu, work_folder / "medium") as root:
        # Every file the menu opens by name keeps it; the note and the launcher file
        # for visitors are cut to 8.3 on a plain ISO 9660 medium, where nothing needs
        # their full names.
        names = {path.name for path in root.iterdir()}
        for_visitors = {"START-HERE.txt", "Start menu.desktop"}
        wanted = {path.name for path in menu.path.iterdir()} - for_visitors
        assert wanted <= names
        for name in for_visitors:
            assert (mounts.eight_three(name) if kind == "iso-plain" else name) in names
        app = start_autorun(menu, root, another_folder(work_folder), through_shell)
        use_example_menu(app, desktop, spy_desktop, root)


@pytest.mark.parametrize("status", [0, 1, 2])
def test_autorun_script_starts_a_menu_that_fails_only_once(tmp_path, status):
    """A menu that ran and ended with an error is reported, not started again through the loader."""
    starts = tmp_path / "starts"
    shutil.copyfile(EXAMPLE_MENU / "autorun.sh", tmp_path / "autorun.sh")
    launcher = tmp_path / "qvzmenu"
    launcher.write_text(f"#!/bin/sh\necho started >> '{starts}'\nexit {status}\n")
    launcher.chmod(0o755)

    ended = subprocess.run(["/bin/sh", str(tmp_path / "autorun.sh")], cwd="/", capture_output=True, timeout=10)

    assert ended.returncode == status
    assert starts.read_text().splitlines() == ["started"]
