"""Media as a visitor's machine mounts them: a FAT stick and three kinds of disc.

Each medium is a context manager that puts a given folder on a file system image,
mounts it read-only under a given scratch folder and unmounts it on exit:

    with mounts.fat_stick(folder, scratch) as root:
        ...

This kernel has no vfat or iso9660 driver for loop mounts, so the images are mounted
through FUSE (`fusefat`, `fuseiso`). A FUSE mount checks permissions only with
`default_permissions`; without it `access(X_OK)` says yes for every file and `execve`
then fails with EACCES. Every mount here has it, so a file's mode bits decide as on
a visitor's machine:

- `fat_stick`: as udisks mounts FAT (`showexec`): files 0644, folders 0755, enforced by
  the kernel, for root as well. fusefat itself shows everything as 0700, so a bindfs
  view with fixed modes goes over it. `noexec=True` mounts that view `noexec`, as
  some distributions and hardened desktops mount removable media.
- `plain_disc`: ISO 9660 level 1 without Rock Ridge or Joliet: names cut to 8.3 (shown
  in lower case, START-HERE.txt as start_he.txt), every file 0444.
- `joliet_disc`: Joliet without Rock Ridge: long names, every file 0444.
- `rock_ridge_disc`: Rock Ridge and Joliet: names and modes as in the folder.

The kernel's own iso9660 driver would show the files of a disc without Rock Ridge as
r-x for everyone; fuseiso shows them r--, which is what a program must cope with
on every medium that keeps no execute bits.
"""

import contextlib
import os
import shutil
import subprocess
from pathlib import Path

TOOLS = ["fusefat", "fuseiso", "bindfs", "fusermount", "mkfs.vfat", "xorriso"]
VOLUME_LABEL = "EXAMPLE_MENU"


def missing():
    """Why media cannot be mounted here (a sentence for pytest.skip), or None."""
    absent = [tool for tool in TOOLS if shutil.which(tool) is None]
    if absent:
        return f"missing {', '.join(absent)} (scripts/install-deps.sh installs them)"
    if not os.access("/dev/fuse", os.R_OK | os.W_OK):
        return "/dev/fuse is not usable here"
    return None


def _run(argv):
    ended = subprocess.run([str(a) for a in argv], capture_output=True, text=True)
    if ended.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, argv))} failed ({ended.returncode}): {ended.stderr.strip()}")


def _unmount(mountpoint):
    # Lazily: a program started from the medium may still hold it.
    subprocess.run(["fusermount", "-u", "-z", str(mountpoint)], check=False, capture_output=True)


@contextlib.contextmanager
def _mounted(argv, mountpoint):
    mountpoint.mkdir(parents=True)
    _run([*argv, mountpoint])
    try:
        yield mountpoint
    finally:
        _unmount(mountpoint)


def _content_size(folder):
    return sum(path.stat().st_size for path in folder.rglob("*") if path.is_file())


def _copy_tree(source, target):
    # Contents only: the FAT file system keeps no modes, owners or times worth copying.
    for entry in sorted(source.iterdir()):
        if entry.is_dir():
            (target / entry.name).mkdir()
            _copy_tree(entry, target / entry.name)
        else:
            shutil.copyfile(entry, target / entry.name)


def build_fat(folder, image, scratch):
    """A FAT16 image holding `folder`'s contents, its names written by fusefat as long names.

    mtools would store lower-case 8.3 names as upper-case ones with the Windows NT
    lower-case flags, which the kernel's vfat driver honours and fusefat does not;
    copying the files in through fusefat itself makes fusefat show the names a
    visitor's kernel shows.
    """
    size_kib = max(32 * 1024, 2 * _content_size(folder) // 1024)
    _run(["mkfs.vfat", "-C", image, size_kib])
    with _mounted(["fusefat", "-o", "rw+", image], scratch / "fat-fill"):
        _copy_tree(folder, scratch / "fat-fill")


def build_iso(folder, image, options):
    _run(["xorriso", "-as", "mkisofs", *options, "-V", VOLUME_LABEL, "-o", image, folder])


@contextlib.contextmanager
def fat_stick(folder, scratch, noexec=False):
    """`folder` on a FAT stick as udisks mounts it: files 0644, folders 0755, enforced."""
    scratch = Path(scratch)
    image = scratch / "stick.img"
    build_fat(Path(folder), image, scratch)
    options = "ro,default_permissions" + (",noexec" if noexec else "")
    with _mounted(["fusefat", "-o", "ro", image], scratch / "fat-raw") as raw:
        # bindfs mounts with allow_other, so an ordinary user sees the view as well.
        with _mounted(["bindfs", "-o", options, "--perms=0644:a+D", raw], scratch / "stick") as root:
            yield root


def _disc(name, options, doc):
    @contextlib.contextmanager
    def disc(folder, scratch):
        scratch = Path(scratch)
        image = scratch / f"{name}.iso"
        build_iso(Path(folder), image, options)
        # -n: no ~/.mtab.fuseiso in the home folder.
        with _mounted(["fuseiso", "-n", image, "-o", "default_permissions,allow_other"], scratch / name) as root:
            yield root
    disc.__doc__ = doc
    return disc


plain_disc = _disc("plain", ["-iso-level", "1", "--norock"],
                   "`folder` on an ISO 9660 level-1 disc without Rock Ridge or Joliet (8.3 names, files 0444).")
joliet_disc = _disc("joliet", ["-iso-level", "1", "--norock", "-J"],
                    "`folder` on a Joliet disc without Rock Ridge (long names, files 0444).")
rock_ridge_disc = _disc("rock-ridge", ["-R", "-J"],
                        "`folder` on a Rock Ridge and Joliet disc (names and modes kept).")

# Every medium by a short name, for parametrised tests.
MEDIA = {
    "fat": fat_stick,
    "iso-plain": plain_disc,
    "iso-joliet": joliet_disc,
    "iso-rock-ridge": rock_ridge_disc,
}

# The media that keep no execute bits: a program on them starts only through its
# interpreter or the dynamic loader.
NO_EXECUTE_BITS = {"fat", "iso-plain", "iso-joliet"}


def eight_three(name):
    """The name a plain ISO 9660 level-1 disc shows for `name` through fuseiso."""
    stem, dot, extension = name.rpartition(".")
    if not dot:
        stem, extension = name, ""
    clean = lambda text: "".join(c if c.isalnum() else "_" for c in text.lower())
    return clean(stem)[:8] + ("." + clean(extension)[:3] if extension else "")
