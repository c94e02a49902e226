"""The aarch64 launcher and checker, run in a Debian 13 system for 64-bit ARM.

scripts/build-arm64.sh cross-builds them into build-arm64/ ($QVZMENU_ARM64_BUILD to look
elsewhere); scripts/testbed.sh makes (once) the arm64 root file system with debootstrap and
registers qemu-user with binfmt_misc, so every aarch64 program started inside, the web
engine's own processes and the shell of autorun.sh included, runs under emulation. The
system is entered as test_other_systems enters its systems: chrooted in a mount namespace
of its own, with this machine's /tmp, /dev and /proc, where the desktop's sockets live.

Everything is several times slower under qemu-user, so every wait is generous; what it
took is printed (pytest -s) for the notes, never asserted.
"""

import json
import os
import subprocess
import time
from pathlib import Path

import pytest

from harness import wait_handed, wait_until
from screenshots import close_to
from test_links import Session
from test_other_systems import ENTER_SYSTEM, PAGE, PAGE_BACKGROUND, TITLE, start_inside, write_menu

REPOSITORY = Path(__file__).resolve().parents[2]
ARM64_BUILD = Path(os.environ.get("QVZMENU_ARM64_BUILD", REPOSITORY / "build-arm64"))
SYSTEM = "trixie-arm64"
# Making the system configures every package under emulation: an hour here, with other
# work loading the two cores.
TESTBED_TIMEOUT = 5400
# Start-up under emulation here: the window after 17 to 30 s, the page painted after 50 s.
LATEST_WINDOW = 180.0
LATEST_PAGE = 180.0
LATEST_HANDOFF = 120.0
CHECKER_TIMEOUT = 300.0
AUTORUN = REPOSITORY / "examples" / "menu" / "autorun.sh"


def _arm64_program(name):
    path = ARM64_BUILD / name
    if not path.is_file():
        pytest.fail(f"{path} is missing: build it with `bash scripts/build-arm64.sh`", pytrace=False)
    return path


@pytest.fixture(scope="session")
def qvzmenu_binary():
    """The aarch64 launcher stands in for the program under test of every fixture."""
    return _arm64_program("qvzmenu")


@pytest.fixture(scope="session")
def arm64_system():
    """The arm64 root file system, made by scripts/testbed.sh if need be."""
    result = subprocess.run(["bash", str(REPOSITORY / "scripts" / "testbed.sh"), SYSTEM], capture_output=True,
                            text=True, timeout=TESTBED_TIMEOUT)
    if result.returncode != 0:
        pytest.fail(f"scripts/testbed.sh {SYSTEM} failed:\n{result.stderr[-3000:]}", pytrace=False)
    return Path(result.stdout.strip().splitlines()[-1]) / SYSTEM


# ENTER_SYSTEM with the program's arguments passed on.
RUN_IN_SYSTEM = ENTER_SYSTEM.replace('exec chroot "$1" "$2"', 'root=$1\nshift\nexec chroot "$root" "$@"')
assert RUN_IN_SYSTEM != ENTER_SYSTEM


def run_inside(root, argv, timeout):
    """Runs a program of the arm64 system to its end; returns the finished process."""
    return subprocess.run(["unshare", "--mount", "--", "/bin/sh", "-c", RUN_IN_SYSTEM, "sh", str(root),
                           *map(str, argv)], capture_output=True, text=True, timeout=timeout)


def test_system_runs_aarch64_programs(arm64_system):
    """The emulation the other tests rely on: the system's own uname and loader are aarch64."""
    result = run_inside(arm64_system, ["/bin/uname", "-m"], 60)
    assert (result.returncode, result.stdout.strip()) == (0, "aarch64"), result.stderr
    assert (arm64_system / "lib" / "ld-linux-aarch64.so.1").exists()


def test_launcher_paints_the_page_hands_off_links_and_loops_music(arm64_system, sound_server, menu, desktop,
                                                                   spy_desktop, work_folder):
    write_menu(menu, music=True)
    recording = sound_server.record(work_folder / "heard.wav")
    app = start_inside(menu, arm64_system)
    window = app.wait_window(LATEST_WINDOW, title="Elsewhere")
    shown = app.elapsed()
    session = Session(app, desktop)
    wait_until(lambda: session.page_title() == TITLE, LATEST_PAGE, f"the page {TITLE!r} in the view",
               abort=app.exit_reason, describe=session.page_title)
    geometry = window.geometry()

    def painted():
        image = desktop.screenshot(work_folder / "page.png", window)
        return close_to(image.pixel(geometry.width // 2, geometry.height // 2), PAGE_BACKGROUND)
    wait_until(painted, LATEST_PAGE, "the start page's pixels", abort=app.exit_reason)
    print(f"\narm64 under qemu-user: window shown after {shown:.1f} s, page painted after {app.elapsed():.1f} s")

    session.click("Guide")
    wait_handed(spy_desktop, app, "pdf", menu, "guide.pdf", timeout=LATEST_HANDOFF)

    # Three loops of the one-second tone, heard once the player has had time to start.
    listen_from = recording.seconds() + 0.5
    wait_until(lambda: recording.seconds() >= listen_from + 3.2, 60.0, "3 s of recording", abort=app.exit_reason)
    starts = recording.signal().marker_starts(listen_from, listen_from + 3.05)
    assert len(starts) >= 3, f"track starts heard in 3 s: {starts}"
    recording.stop()

    app.close_and_expect_clean_exit(window)


def test_autorun_picks_the_arm64_launcher(arm64_system, menu, desktop, qvzmenu_binary):
    """The medium carries both launchers; on aarch64 autorun.sh starts qvzmenu-arm64."""
    native = Path(os.environ.get("QVZMENU_BINARY", REPOSITORY / "build" / "qvzmenu"))
    if not native.is_file():
        pytest.fail(f"the x86-64 launcher {native} is missing: build it first", pytrace=False)
    menu.write_page_menu(PAGE, "Picked by autorun")
    menu.copy_in(native, "qvzmenu")
    menu.copy_in(qvzmenu_binary, "qvzmenu-arm64")
    menu.copy_in(AUTORUN, "autorun.sh")
    for name in ("qvzmenu", "qvzmenu-arm64", "autorun.sh"):
        menu.file(name).chmod(0o755)

    started = time.monotonic()
    script = menu.start(argv=["unshare", "--mount", "--", "/bin/sh", "-c", ENTER_SYSTEM, "sh", str(arm64_system),
                              str(menu.file("autorun.sh"))])

    # autorun.sh starts the launcher as its child: the window is another process's.
    def launcher_window():
        for window in desktop.x.client_windows():
            if window.title() == "Picked by autorun" and window.viewable():
                return window
        return None
    window = wait_until(launcher_window, LATEST_WINDOW, "the menu's window, started by autorun.sh",
                        abort=script.exit_reason)
    print(f"\narm64 under qemu-user through autorun.sh: window shown after {time.monotonic() - started:.1f} s")
    command_line = Path(f"/proc/{window.pid()}/cmdline").read_bytes().split(b"\0")
    assert str(menu.file("qvzmenu-arm64")).encode() in command_line, command_line
    window.close()
    script.expect_clean_exit(60.0)


def test_checker_reads_the_menu_and_probes_its_music(arm64_system, work_folder):
    """The aarch64 qvzmenu-check reads a menu with the launcher's readers and plays its music
    through GStreamer, opened at run time from the arm64 system."""
    import sound
    folder = work_folder / "menu"
    folder.mkdir()
    (folder / "qvz.htm").write_text(PAGE.replace("guide.pdf", "gone.pdf"))
    (folder / "autorun.inf").write_text("[form]\nCaption=Checked\nmusic=1\nmusicfile=tone.wav\n")
    sound.make_tone(folder, "tone.wav")
    checker = folder / "qvzmenu-check"
    checker.write_bytes(_arm64_program("qvzmenu-check").read_bytes())
    checker.chmod(0o755)
    result = run_inside(arm64_system, [checker, "--json", folder], CHECKER_TIMEOUT)
    report = json.loads(result.stdout)
    assert report["exitStatus"] == result.returncode == 2, result.stderr
    actions = "\n".join(report["actions"])
    assert "-> title 'Checked'" in actions and "Music: tone.wav, WAV" in actions, actions
    assert [finding["text"] for finding in report["findings"] if finding["severity"] == "error"] == [
        "'gone.pdf': the target 'gone.pdf' is not there"]
