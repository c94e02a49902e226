"""The example menu as it goes on a stick or disc: started through its autorun.sh.

The image-backed rows put the menu on FAT and ISO 9660 file systems and mount them
through FUSE (`fusefat`, `fuseiso`), since this kernel has no vfat or iso9660 driver
for loop mounts.
"""

import contextlib
import os
import shutil
import stat
import subprocess
from pathlib import Path
from types import SimpleNamespace

import pytest

from harness import wait_handed, wait_until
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
    launcher = str(root / "qvzmenu").encode()

    def program():
        for pid in (int(entry) for entry in os.listdir("/proc") if entry.isdigit()):
            try:
                if os.getpgid(pid) != app.process.pid:
                    continue
                with open(f"/proc/{pid}/cmdline", "rb") as handle:
                    if launcher in handle.read().split(b"\0")[:2]:
                        return pid
            except OSError:
                continue
        return None
    app.pid = wait_until(program, TIMEOUT, f"the launcher started by {root}/autorun.sh", abort=app.exit_reason)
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


# --- the menu on a file system image ------------------------------------------------------

def _run(argv):
    subprocess.run([str(a) for a in argv], check=True, capture_output=True)


def _content_size(folder):
    return sum(path.stat().st_size for path in folder.rglob("*") if path.is_file())


def build_fat(content, image, scratch):
    """A FAT16 image holding `content`, its names written by fusefat as long names.

    mtools would store lower-case 8.3 names as upper-case ones with the Windows NT
    lower-case flags, which the kernel's vfat driver honours and fusefat does not;
    copying the files in through fusefat itself makes fusefat show the names a
    visitor's kernel shows.
    """
    size_kib = max(32 * 1024, 2 * _content_size(content) // 1024)
    _run(["mkfs.vfat", "-C", image, size_kib])
    mountpoint = scratch / "fill"
    mountpoint.mkdir()
    _run(["fusefat", "-o", "rw+", image, mountpoint])
    try:
        for source in content.iterdir():
            shutil.copyfile(source, mountpoint / source.name)
    finally:
        _run(["fusermount", "-u", mountpoint])


def build_iso(options):
    def build(content, image, _scratch):
        _run(["xorriso", *options, "-outdev", image, "-volid", "EXAMPLE_MENU", "-map", content, "/"])
    return build


# How each row's medium is made and mounted, and whether autorun.sh is started by
# /bin/sh (as GNOME does) or directly (as Xfce and a double-click do, where the
# medium keeps its execute bit). udisks mounts FAT with `showexec`, which
# leaves no execute bit on the launcher: umask 0133 does the same through FUSE. A plain
# ISO 9660 file system stores upper-case 8.3 names, which fuseiso (as the kernel's
# iso9660 driver) shows in lower case; neither it nor Joliet keeps execute bits.
ROCK_RIDGE = build_iso(["-rockridge", "on", "-joliet", "on"])
MEDIA = {
    "fat-showexec": (build_fat, ["fusefat", "-o", "ro,umask=0133"], True),
    "iso-rock-ridge": (ROCK_RIDGE, ["fuseiso"], True),
    "iso-rock-ridge-run-directly": (ROCK_RIDGE, ["fuseiso"], False),
    "iso-joliet": (build_iso(["-rockridge", "off", "-joliet", "on"]), ["fuseiso"], True),
    "iso-plain": (build_iso(["-rockridge", "off", "-joliet", "off"]), ["fuseiso"], True),
}


def fuse_missing():
    tools = ["fusefat", "fuseiso", "fusermount", "mkfs.vfat", "xorriso"]
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        return f"missing {', '.join(missing)} (scripts/install-deps.sh installs them)"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "/dev/fuse is not usable here"
    return None


@contextlib.contextmanager
def mounted(image, mount_command, mountpoint, menu):
    mountpoint.mkdir()
    _run([*mount_command, image, mountpoint])
    try:
        yield mountpoint
    finally:
        menu.stop_all()  # a program still running would keep the file system busy
        subprocess.run(["fusermount", "-u", "-z", str(mountpoint)], check=False, capture_output=True)


@pytest.mark.parametrize("medium", MEDIA)
def test_autorun_script_starts_the_menu_from_a_mounted_image(menu, desktop, spy_desktop, work_folder, medium):
    reason = fuse_missing()
    if reason:
        pytest.skip(f"no FUSE mounts of images: {reason}")
    build, mount_command, through_shell = MEDIA[medium]
    lay_out_example(menu)
    image = work_folder / f"{medium}.img"
    build(menu.path, image, work_folder)

    with mounted(image, mount_command, work_folder / "medium", menu) as root:
        # Every file the menu opens by name keeps it; the note for visitors may be cut to
        # 8.3 on a plain ISO 9660 medium, where nothing needs its full name.
        wanted = {path.name for path in menu.path.iterdir()} - {"START-HERE.txt"}
        assert wanted <= {path.name for path in root.iterdir()}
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
