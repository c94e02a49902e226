"""The menu on an ISO image whose medium goes away while it runs: the program does not crash.

The image is served through FUSE by `fuseiso` (mounts.py); killing that process
stands for pulling the disc: every read of the medium fails from then on. The kernel
maps the launcher's executable from the medium and reads its pages on first use, and
again after memory pressure has dropped them, so a page wanted after the medium is
gone ends the program with SIGBUS. Which pages happen to be in memory at the moment
the medium goes decides whether a given run crashes; so that the test does not depend
on luck, it first asks the kernel to page out everything of the medium the program
has mapped (process_madvise with MADV_PAGEOUT, as memory pressure would), while the
medium is still there. Pages the program has locked stay.
"""

import ctypes
import os
import signal
import wave

import pytest

import mounts
import sound
from harness import WINDOW_TIMEOUT, form_settings, music_settings, wait_until
from test_music import LATEST_SOUND, LATEST_WINDOW
from test_splash import make_picture, splash_of

CAPTION = "Removed medium"
PAGE = "<!DOCTYPE html><html><head><title>Removed</title></head><body><p>On the medium.</p></body></html>\n"
# A streamed WAV of about 100 MB (ten minutes), far too long for the player to keep
# in memory: it reads the medium as it plays.
LONG_WAV_SECONDS = 600
# After the medium goes, music buffered before it went may still play this long.
SILENT_WITHIN = 5.0
SILENCE = 1.0

_libc = ctypes.CDLL(None, use_errno=True)
_SYS_PROCESS_MADVISE = 440  # x86-64
_MADV_PAGEOUT = 21


class _IoVec(ctypes.Structure):
    _fields_ = [("base", ctypes.c_void_p), ("length", ctypes.c_size_t)]


def page_out_mappings_under(pid, root):
    """Asks the kernel to drop the pages of every mapping of `pid` whose file lies under
    `root`; locked mappings are refused (EINVAL) and keep theirs. Returns how many
    mappings there were."""
    prefix = f"{root}/"
    mappings = 0
    pidfd = os.pidfd_open(pid)
    try:
        with open(f"/proc/{pid}/maps") as maps:
            for line in maps:
                fields = line.split(maxsplit=5)
                if len(fields) < 6 or not fields[5].startswith(prefix):
                    continue
                mappings += 1
                start, end = (int(value, 16) for value in fields[0].split("-"))
                vector = _IoVec(start, end - start)
                _libc.syscall(_SYS_PROCESS_MADVISE, pidfd, ctypes.byref(vector), 1, _MADV_PAGEOUT, 0)
    finally:
        os.close(pidfd)
    return mappings


def kill_fuse_server(mountpoint):
    """Ends the fuseiso process serving `mountpoint` as a pulled disc would end it."""
    wanted = str(mountpoint).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as handle:
                argv = handle.read().split(b"\0")
        except OSError:
            continue
        if argv and os.path.basename(argv[0]) == b"fuseiso" and wanted in argv:
            os.kill(int(entry), signal.SIGKILL)
            wait_until(lambda: not os.path.exists(f"/proc/{entry}/cmdline"), 5.0, "fuseiso to end")
            return
    raise AssertionError(f"no fuseiso process serves {mountpoint}")


def write_long_wav(path):
    """The test tone repeated for LONG_WAV_SECONDS, written in a moment."""
    tone = sound.make_tone(path.parent, f".one-{path.name}")
    with wave.open(str(tone), "rb") as one:
        params = one.getparams()
        frames = one.readframes(one.getnframes())
    tone.unlink()
    with wave.open(str(path), "wb") as long:
        long.setparams(params)
        for _ in range(LONG_WAV_SECONDS):
            long.writeframesraw(frames)


# --- rows: what runs when the medium goes, and what shows the program still works --------

def during_the_splash(menu, _work_folder, _sound_server):
    menu.write("autorun.inf", form_settings(Caption=CAPTION, UseSplash=1, Effect=0, DelaySplash=4000,
                                            Sw=400, Sh=300))
    make_picture(menu.file("qvz_splash.jpg"), 400, 300)

    def moment(app):
        wait_until(lambda: splash_of(app), WINDOW_TIMEOUT, "the splash window", abort=app.exit_reason)

    def after(app):
        # The main window's code runs for the first time after the splash.
        app.wait_window(LATEST_WINDOW, title=CAPTION)
    return moment, after


def while_music_streams(menu, work_folder, sound_server):
    write_long_wav(menu.file("long.wav"))
    menu.write("autorun.inf", music_settings("long.wav", caption=CAPTION))
    recording = sound_server.record(work_folder / "heard.wav")

    def moment(app):
        app.wait_window(LATEST_WINDOW, title=CAPTION)
        wait_until(lambda: recording.signal().has_sound(), LATEST_SOUND, "sound in the recording",
                   abort=app.exit_reason)

    def after(app):
        gone_at = recording.moment()

        def fell_silent():
            heard = recording.signal()
            end = heard.duration()
            return end - gone_at >= SILENCE and heard.silent(end - SILENCE, end)
        wait_until(fell_silent, SILENT_WITHIN + SILENCE + LATEST_SOUND, "the music to stop",
                   abort=app.exit_reason)
        recording.stop()
    return moment, after


ROWS = {"during-the-splash": during_the_splash, "while-music-streams": while_music_streams}


@pytest.mark.parametrize("row", ROWS)
def test_a_removed_medium_does_not_crash_the_program(sound_server, menu, work_folder, row):
    reason = mounts.missing()
    if reason:
        pytest.skip(f"no FUSE mounts of images: {reason}")
    menu.write("qvz.htm", PAGE)
    moment, after = ROWS[row](menu, work_folder, sound_server)

    with mounts.rock_ridge_disc(menu.path, work_folder / "medium") as root:
        try:
            app = menu.start(argv=[str(root / menu.binary.name)])
            moment(app)
            assert page_out_mappings_under(app.pid, root) > 0, "the executable is not mapped from the medium"
            kill_fuse_server(root)

            after(app)
            assert app.running, app.exit_reason()
            app.close_and_expect_clean_exit()
        finally:
            menu.stop_all()  # a program still running would keep the file system busy
