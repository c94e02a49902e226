"""What a publisher ships, started as visitors start it.

`scripts/make-medium.sh` turns the example menu into a stick folder and a disc image;
the stick is mounted as udisks mounts FAT and the image through fuseiso (mounts.py),
and the menu is started through `autorun.sh` by `/bin/sh` from another folder (as
GNOME's autorun helper does) and through `Start menu.desktop` (launched by GLib, and
with `%k` given the file or, as both PCManFMs give it, the folder). The first tests
need no display: `autorun.sh`'s choices with small stand-in launchers, the desktop
file's line, and a menu with errors refused.
"""

import os
import signal
import stat
import subprocess
from pathlib import Path

import pytest

import mounts
from harness import launcher_process, wait_until
from test_links import TIMEOUT, Session

REPOSITORY = Path(__file__).resolve().parents[2]
EXAMPLE_MENU = REPOSITORY / "examples" / "menu"
MAKE_MEDIUM = REPOSITORY / "scripts" / "make-medium.sh"
START_TITLE = "Example menu"
# The line tried in seven file managers, spelt as they were given it.
TRIED_EXEC = """sh -c 'd="$0"; [ -d "$d" ] || d=$(dirname "$d"); exec sh "$d/autorun.sh"' %k"""


def built(name):
    return Path(os.environ["QVZMENU_BINARY"]).resolve().parent / name


def make_medium(menu, output):
    env = dict(os.environ, QVZMENU=str(built("qvzmenu")), QVZMENU_CHECK=str(built("qvzmenu-check")))
    return subprocess.run(["/bin/sh", str(MAKE_MEDIUM), str(menu), str(output)], env=env,
                          capture_output=True, text=True, timeout=120)


# --- no display ------------------------------------------------------------------------

def test_start_menu_file_is_valid_but_for_the_tried_exec_spelling():
    """desktop-file-validate wants `$` and quotes in Exec escaped (`\\\\$`); Thunar 4.18 then runs
    the desktop file itself as a script, so the tried spelling stays and is all it objects to."""
    from gi.repository import Gio, GLib
    entry = EXAMPLE_MENU / "Start menu.desktop"
    validated = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    complaints = validated.stdout.strip().splitlines()
    assert complaints and all('for key "Exec" in group "Desktop Entry"' in line for line in complaints), complaints
    line = Gio.DesktopAppInfo.new_from_filename(str(entry)).get_commandline()
    assert line == TRIED_EXEC
    assert GLib.shell_parse_argv(line)[1] == [
        "sh", "-c", 'd="$0"; [ -d "$d" ] || d=$(dirname "$d"); exec sh "$d/autorun.sh"', "%k"]


LAUNCHER_SOURCE = r"""
#include <stdio.h>
#include <stdlib.h>
int main(void)
{
    FILE* starts = fopen(getenv("STARTS"), "a");
    fputs("started\n", starts);
    fclose(starts);
    fputs("the launcher's own message\n", stderr);
    return 3;
}
"""


@pytest.fixture
def stand_in_launcher(tmp_path):
    """An ELF program that counts its starts, says something and ends with 3."""
    source = tmp_path / "launcher.c"
    source.write_text(LAUNCHER_SOURCE)
    program = tmp_path / "launcher"
    subprocess.run(["cc", "-o", str(program), str(source)], check=True, timeout=60)
    return program


@pytest.mark.parametrize("mode", [0o755, 0o644], ids=["executable", "no-execute-bit"])
def test_autorun_script_starts_the_launcher_once_and_quietly(tmp_path, stand_in_launcher, mode):
    """Without an execute bit the launcher starts through the loader, with no shell
    message before it; either way once, with its own message and exit status."""
    medium = tmp_path / "medium"
    medium.mkdir()
    (medium / "autorun.sh").write_bytes((EXAMPLE_MENU / "autorun.sh").read_bytes())
    launcher = medium / "qvzmenu"
    launcher.write_bytes(stand_in_launcher.read_bytes())
    launcher.chmod(mode)
    starts = tmp_path / "starts"

    ended = subprocess.run(["/bin/sh", str(medium / "autorun.sh")], cwd="/", capture_output=True, text=True,
                           env=dict(os.environ, STARTS=str(starts)), timeout=30)

    assert (ended.returncode, ended.stderr) == (3, "the launcher's own message\n")
    assert starts.read_text() == "started\n"


# machine: (programs on the medium, message-box programs installed, what is said and by whom)
MACHINES = {
    "riscv64-nothing-for-it": ("riscv64", [], ["xmessage"], "xmessage", "riscv64"),
    "aarch64-launcher-missing": ("aarch64", ["qvzmenu"], ["zenity", "xmessage"], "zenity", "qvzmenu-arm64"),
    "aarch64-launcher-there": ("aarch64", ["qvzmenu-arm64"], ["zenity"], None, None),
}


@pytest.mark.parametrize("row", MACHINES)
def test_autorun_script_picks_the_launcher_by_machine_or_says_why(tmp_path, row):
    machine, programs, boxes, box_used, named = MACHINES[row]
    medium = tmp_path / "medium"
    tools = tmp_path / "tools"
    medium.mkdir()
    tools.mkdir()
    (medium / "autorun.sh").write_bytes((EXAMPLE_MENU / "autorun.sh").read_bytes())
    record = tmp_path / "record"

    def script(path, body):
        path.write_text("#!/bin/sh\n" + body)
        path.chmod(0o755)
    for program in programs:
        script(medium / program, f"echo '{program} started' >> '{record}'\n")
    script(tools / "uname", f"echo {machine}\n")
    for box in ["zenity", "notify-send", "xmessage"]:
        if box in boxes:
            script(tools / box, f"echo \"{box}: $*\" >> '{record}'\n")
        else:
            script(tools / box, "exit 127\n")  # hides an installed one; "cannot show"

    ended = subprocess.run(["/bin/sh", str(medium / "autorun.sh")], cwd="/", capture_output=True, text=True,
                           env=dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}"), timeout=30)

    said = record.read_text().splitlines() if record.exists() else []
    if box_used is None:
        assert (ended.returncode, said) == (0, [f"{programs[0]} started"])
        return
    assert ended.returncode == 1
    assert machine in ended.stderr and named in ended.stderr, ended.stderr
    assert len(said) == 1 and said[0].startswith(f"{box_used}: ") and named in said[0], said


def test_make_medium_refuses_a_menu_with_errors(tmp_path):
    menu = tmp_path / "menu"
    menu.mkdir()
    (menu / "autorun.inf").write_text("[form]\nscin=WinXP\n")
    (menu / "qvz.htm").write_text("<a href='missing.htm'>gone</a>\n")

    made = make_medium(menu, tmp_path / "out")

    assert made.returncode != 0
    assert "qvz.htm:1: error: 'missing.htm'" in made.stdout
    assert "errors" in made.stderr
    assert not (tmp_path / "out" / "disc.iso").exists() and not (tmp_path / "out" / "stick").exists()


def test_made_disc_holds_the_files_read_at_start_first_in_their_order(tmp_path):
    """From a disc each jump costs a seek: the start's files lie at the front, one after
    the other in the order they are read, whatever case and slashes autorun.inf names
    them in; then the ARM launcher, then the rest."""
    menu = tmp_path / "menu"
    (menu / "Art").mkdir(parents=True)
    (menu / "Sound").mkdir()
    (menu / "autorun.inf").write_text(
        "[autorun]\r\nicon=art\\Menu.png,0\r\n[form]\r\nUseSplash=1\r\nmusic=1\r\nmusicfile=sound\\THEME.ogg\r\n")
    (menu / "qvz.htm").write_text("<p>Menu</p>\n")
    corpus = REPOSITORY / "tests" / "unit" / "fuzz"
    (menu / "Art" / "menu.png").write_bytes((corpus / "corpus-window-icon" / "pngrgba.png").read_bytes())
    (menu / "qvz_splash.jpg").write_bytes((corpus / "corpus-splash-picture" / "one-pixel.jpg").read_bytes())
    (menu / "Sound" / "theme.ogg").write_bytes(b"OggS" + bytes(60000))
    for name in ["a-first.txt", "guide.pdf", "z-last.htm"]:
        (menu / name).write_bytes(bytes(5000))
    # Another machine's launcher, which the x86_64 start must not skip over.
    (menu / "qvzmenu-arm64").write_bytes(bytes(50000))

    made = make_medium(menu, tmp_path / "out")

    assert made.returncode == 0, made.stdout + made.stderr
    report = subprocess.run(["xorriso", "-indev", str(tmp_path / "out" / "disc.iso"), "-find", "/", "-exec",
                             "report_lba"], capture_output=True, text=True, check=True).stdout
    # "File data lba:  0 ,       65 ,        3 ,     5000 , '/a'"
    placed = sorted((int(line.split(",")[1]), line.split(",", 4)[4].strip()[2:-1])
                    for line in report.splitlines() if line.startswith("File data lba:"))
    order = [path for _, path in placed]
    start = ["autorun.sh", "qvzmenu", "autorun.inf", "Art/menu.png", "qvz_splash.jpg", "Sound/theme.ogg", "qvz.htm",
             "qvzmenu-arm64"]
    assert order[:len(start)] == start, order


@pytest.fixture(scope="module")
def medium(tmp_path_factory):
    """The example menu made into a stick folder and a disc image, once for the module."""
    output = tmp_path_factory.mktemp("medium")
    made = make_medium(EXAMPLE_MENU, output)
    assert made.returncode == 0, made.stdout + made.stderr
    return output


def test_made_medium_holds_what_starts_it(medium):
    stick = medium / "stick"
    names = {path.name for path in stick.iterdir()}
    assert {"qvzmenu", "autorun.sh", "Start menu.desktop", "START-HERE.txt", "qvz.htm", "autorun.inf"} <= names
    assert {path.name for path in EXAMPLE_MENU.iterdir()} <= names
    assert (stick / "qvzmenu").stat().st_size < built("qvzmenu").stat().st_size / 2
    sections = subprocess.run(["readelf", "-S", str(stick / "qvzmenu")], capture_output=True, text=True).stdout
    assert ".symtab" not in sections and ".debug_info" not in sections
    modes = {name: stat.S_IMODE((stick / name).stat().st_mode) for name in ["qvzmenu", "autorun.sh", "qvz.htm"]}
    assert modes == {"qvzmenu": 0o755, "autorun.sh": 0o755, "qvz.htm": 0o644}
    # The 64-bit ARM launcher rides along when it was built beside this one.
    arm64 = built("qvzmenu").parent.parent / "build-arm64" / "qvzmenu"
    if arm64.is_file():
        assert stat.S_IMODE((stick / "qvzmenu-arm64").stat().st_mode) == 0o755
        assert (stick / "qvzmenu-arm64").stat().st_size < arm64.stat().st_size / 2
    # The label from autorun.inf; Rock Ridge's modes; Joliet's names, read without Rock Ridge.
    def xorriso(*args):
        return subprocess.run(["xorriso", *args], capture_output=True, text=True).stdout
    image = str(medium / "disc.iso")
    assert "Volume Id    : QVZ_EXAMPLE_MENU" in xorriso("-indev", image, "-pvd_info")
    listed = {line.split()[-1]: line.split()[0] for line in xorriso("-indev", image, "-lsl", "/").splitlines()[1:]}
    assert (listed["'qvzmenu'"], listed["'autorun.sh'"], listed["'qvz.htm'"]) == ("-rwxr-xr-x", "-rwxr-xr-x", "-rw-r--r--")
    assert "'Start menu.desktop'" in xorriso("-read_fs", "norock", "-indev", image, "-ls", "/").splitlines()


# --- the made medium started --------------------------------------------------------------

def launcher_on(root, app):
    """The process that runs `root`/qvzmenu (directly or through the loader); points `app` at it."""
    launcher = root / "qvzmenu"
    app.pid = wait_until(lambda: launcher_process(launcher), TIMEOUT, f"the launcher {launcher}")
    if app.pid != app.process.pid:
        # Started by a launching program that has ended since: the launcher is not its child.
        app.exit_reason = lambda: "the launcher ended" if ended(app) else None
    return app


def ended(app):
    app.process.poll()  # reaps the launcher when autorun.sh became it
    try:
        state = Path(f"/proc/{app.pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return True
    return state in ("Z", "X")


def shows_start_page_and_closes(app, desktop):
    try:
        session = Session(app, desktop)
        session.wait_page(START_TITLE)
        session.window.close()
        wait_until(lambda: ended(app), TIMEOUT, "the launcher to end")
    finally:
        try:
            os.kill(app.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def mounted(kind, medium, scratch):
    reason = mounts.missing()
    if reason:
        pytest.skip(f"no FUSE mounts of images: {reason}")
    scratch.mkdir()
    if kind == "stick":
        return mounts.fat_stick(medium / "stick", scratch)
    return disc_image(medium / "disc.iso", scratch / "disc")


def disc_image(image, mountpoint):
    """The made image, mounted as mounts.py mounts its discs."""
    import contextlib

    @contextlib.contextmanager
    def mount():
        mountpoint.mkdir()
        subprocess.run(["fuseiso", "-n", str(image), str(mountpoint), "-o", "default_permissions,allow_other"],
                       check=True, capture_output=True)
        try:
            yield mountpoint
        finally:
            subprocess.run(["fusermount", "-u", "-z", str(mountpoint)], capture_output=True)
    return mount()


@pytest.mark.parametrize("kind", ["stick", "disc"])
def test_made_medium_starts_through_autorun_script_from_another_folder(menu, desktop, work_folder, medium, kind):
    elsewhere = work_folder / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "autorun.inf").write_text("[form]\nCaption=Wrong folder\n")
    with mounted(kind, medium, work_folder / "mounts") as root:
        executable = os.access(root / "qvzmenu", os.X_OK)
        assert executable == (kind == "disc")  # Rock Ridge keeps the bit; the stick has none
        app = launcher_on(root, menu.start(argv=["/bin/sh", str(root / "autorun.sh")], cwd=elsewhere))
        shows_start_page_and_closes(app, desktop)
        menu.stop_all()
        assert "Permission denied" not in app.stderr()


def run_with_k(entry, k):
    """The desktop file's command with %k replaced as a file manager does (GLib reads the line)."""
    from gi.repository import Gio, GLib
    line = Gio.DesktopAppInfo.new_from_filename(str(entry)).get_commandline()
    return [k if argument == "%k" else argument for argument in GLib.shell_parse_argv(line)[1]]


# How GLib-based file managers launch a desktop file they were given by its path. (`gio
# launch` reads the file as a key file without its name, so it gives nothing for %k.)
GLIB_LAUNCH = "import sys; from gi.repository import Gio; Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch([], None)"


@pytest.mark.parametrize("way", ["glib-launch", "k-is-the-file", "k-is-the-folder"])
def test_start_menu_file_starts_the_menu_from_a_stick(menu, desktop, work_folder, medium, way):
    with mounted("stick", medium, work_folder / "mounts") as root:
        entry = root / "Start menu.desktop"
        argv = {
            "glib-launch": ["/usr/bin/python3", "-c", GLIB_LAUNCH, str(entry)],
            "k-is-the-file": run_with_k(entry, str(entry)),
            "k-is-the-folder": run_with_k(entry, str(root)),
        }[way]
        app = launcher_on(root, menu.start(argv=argv, cwd=work_folder))
        shows_start_page_and_closes(app, desktop)
        menu.stop_all()
