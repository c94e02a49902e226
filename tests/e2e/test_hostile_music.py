"""A menu with music, tried as a hostile user would: a fresh home that must stay as it
was, a huge music file, music files that are slow to get ready, a sound server that goes
away and comes back, and one that is frozen (SIGSTOP) before the start or during play.
"""

import contextlib
from pathlib import Path

import pytest

import accessibility
import sound
from harness import WINDOW_TIMEOUT, WaitTimeout, files_under, music_settings, wait_until
from test_music import LATEST_SOUND, LATEST_WINDOW

# Variables the program sets for itself, which the programs it starts must not inherit.
OWN_VARIABLES = ("MESA_SHADER_CACHE_DISABLE", "JSC_useJIT", "GST_REGISTRY", "PULSE_COOKIE", "GSETTINGS_BACKEND",
                 "GST_PLUGIN_FEATURE_RANK")
PRIVATE_FOLDER_PREFIX = "qvzmenu-"

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Hostile</title></head><body>
<p><input type="file" aria-label="Attach"></p>
<p><a href="showenv.sh">Environment</a></p>
</body></html>
"""


def private_folders(runtime):
    return [path.name for path in Path(runtime).iterdir() if path.name.startswith(PRIVATE_FOLDER_PREFIX)]


def test_a_run_with_music_a_file_dialog_and_a_program_writes_nothing(sound_server, menu, desktop, child_env,
                                                                       work_folder):
    record = work_folder / "environment.txt"
    sound.make_tone(menu.path, "tone.ogg")
    menu.write("autorun.inf", music_settings("tone.ogg"))
    menu.write("qvz.htm", PAGE)
    menu.write("showenv.sh", f"#!/bin/sh\nenv > '{record}'\n").chmod(0o755)
    # A variable of the program's own start environment reaches what it starts as it was.
    own_cookie = str(work_folder / "own-cookie")
    child_env["PULSE_COOKIE"] = own_cookie
    home = Path(child_env["HOME"])
    # The settings service (dconf) is started by the session bus and writes to the
    # session's home, not to the program's.
    session_home = Path(desktop.env["HOME"])
    runtime = Path(child_env["XDG_RUNTIME_DIR"])
    home_before = files_under(home)
    session_home_before = files_under(session_home)
    runtime_before = set(private_folders(runtime))

    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    wait_until(lambda: recording.signal().has_sound(), LATEST_SOUND, "sound in the recording", abort=app.exit_reason)
    recording.stop()
    assert set(private_folders(runtime)) - runtime_before, "no private folder while the program runs"

    app.click_with_mouse("Attach", role=accessibility.PUSH_BUTTON, timeout=LATEST_WINDOW)
    app.click("Cancel", timeout=LATEST_WINDOW)
    app.click_with_mouse("Environment", timeout=LATEST_WINDOW)
    wait_until(lambda: record.exists() and record.read_text().endswith("\n"), LATEST_WINDOW,
               "the started program to write its environment", abort=app.exit_reason)
    app.close_and_expect_clean_exit()

    started_with = dict(line.split("=", 1) for line in record.read_text().splitlines() if "=" in line)
    inherited = {name: started_with[name] for name in OWN_VARIABLES if name in started_with}
    assert inherited == {"PULSE_COOKIE": own_cookie}
    written = files_under(home) - home_before
    # GTK's file chooser makes this folder for its list of network servers as it is
    # built, whatever the settings; it stays empty, and every desktop user has it.
    servers_folder = ".config/gtk-3.0"
    if servers_folder in written and not any((home / servers_folder).iterdir()):
        written.remove(servers_folder)
    assert sorted(written) == [], "written under the home folder"
    assert sorted(files_under(session_home) - session_home_before) == [], "written by the settings service"
    assert set(private_folders(runtime)) == runtime_before, "the private folder outlived the program"


def test_a_huge_music_file_neither_delays_the_window_nor_is_read_whole(sound_server, menu, work_folder):
    song = sound.make_tone(menu.path, "tone.mp3")
    # A real MP3 head, then a gigabyte of zeros that takes no room on disk.
    with open(song, "r+b") as file:
        file.truncate(1 << 30)
    menu.write("autorun.inf", music_settings("tone.mp3"))
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    wait_until(lambda: recording.signal().has_sound(), LATEST_SOUND, "sound in the recording", abort=app.exit_reason)
    recording.stop()
    app.close_and_expect_clean_exit()


# Music files that take the media framework long to get ready: a MIDI file of 65,535 busy
# tracks, which its parser takes seconds over, and a WAV file whose parser walks two
# gigabytes of zeros after its chunks looking for more. Each is made by the row's function.
SLOW_FILES = {
    "midi-of-12-mb-in-65535-tracks": ("dense.mid", lambda folder: sound.make_dense_midi(folder, "dense.mid", 12 << 20)),
    "wav-with-2-gb-of-trailing-data": (
        "tail.wav", lambda folder: sound.make_tone_with_trailing_data(folder, "tail.wav", 2 << 30)),
}
# How much later than the same menu without music the window may come: the open waits for
# the music a bounded time (two seconds), while the file's parser keeps one of the
# machine's cores busy. Before the music was got ready on a thread of the player's own,
# the window came ten seconds late and more.
LATEST_BEYOND_PLAIN = 5.0


@pytest.mark.parametrize("name, make", list(SLOW_FILES.values()), ids=list(SLOW_FILES))
def test_a_slow_music_file_neither_holds_the_window_nor_keeps_it_from_closing(sound_server, menu, name, make):
    menu.write("autorun.inf", music_settings(None, music="0"))
    plain = menu.start()
    plain.wait_window(LATEST_WINDOW)
    plain_window = plain.elapsed()
    plain.close_and_expect_clean_exit()

    make(menu.path)
    menu.write("autorun.inf", music_settings(name))
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    # The figures for the closing notes; the comparison below is the assertion.
    print(f"{name}: window after {app.elapsed():.2f} s, without music after {plain_window:.2f} s")
    assert app.elapsed() <= plain_window + LATEST_BEYOND_PLAIN
    app.wait_accessible(accessibility.CHECK_BOX, "Sound", LATEST_WINDOW)
    # Music that is not ready yet is no news worth a box.
    with pytest.raises(WaitTimeout):
        app.wait_dialog(0.5)
    app.close_and_expect_clean_exit()


def test_music_comes_back_after_the_sound_server_restarts(desktop, menu, child_env, work_folder):
    # A socket's path has room for 107 bytes: the test's folder is too deep for one.
    server = sound.SoundServer(desktop, desktop.runtime_dir / f"pulse-{work_folder.name[-20:]}").start()
    try:
        child_env["PULSE_SERVER"] = server.address
        sound.make_tone(menu.path, "tone.ogg")
        menu.write("autorun.inf", music_settings("tone.ogg"))
        before = server.record(work_folder / "before.wav")
        app = menu.start()
        app.wait_window(LATEST_WINDOW)
        wait_until(lambda: before.signal().has_sound(), LATEST_SOUND, "sound before the restart",
                   abort=app.exit_reason)
        before.stop()

        server.stop()
        server.start()
        after = server.record(work_folder / "after.wav")
        wait_until(lambda: after.signal().has_sound(), LATEST_SOUND, "sound after the restart",
                   abort=app.exit_reason)
        after.stop()
        # Losing the server is no news worth a box.
        with pytest.raises(WaitTimeout):
            app.wait_dialog(0.5)
        assert "checked" in accessibility.states(app.wait_accessible(accessibility.CHECK_BOX, "Sound"))
        app.close_and_expect_clean_exit()
    finally:
        server.stop()


# A window that answers closes at once; the program may wait half a second for its
# player to stop.
LATEST_CLOSE = 3.0


@contextlib.contextmanager
def private_sound_server(desktop, child_env, work_folder):
    """A sound server of this test's own, which the program plays to; running again at the
    end whatever the test did to it."""
    # A socket's path has room for 107 bytes: the test's folder is too deep for one.
    server = sound.SoundServer(desktop, desktop.runtime_dir / f"pulse-{work_folder.name[-20:]}").start()
    child_env["PULSE_SERVER"] = server.address
    try:
        yield server
    finally:
        server.thaw()
        server.stop()


def close_within(app, seconds):
    app.wait_window(WINDOW_TIMEOUT).close()
    closed_at = app.elapsed()
    app.expect_clean_exit(seconds)
    print(f"closed {app.elapsed() - closed_at:.2f} s after the window manager's close")


def test_a_frozen_sound_server_neither_holds_the_window_nor_keeps_the_music_once_it_answers(
        desktop, menu, child_env, work_folder):
    with private_sound_server(desktop, child_env, work_folder) as server:
        sound.make_tone(menu.path, "tone.ogg")
        menu.write("autorun.inf", music_settings("tone.ogg"))
        server.freeze()
        app = menu.start()
        app.wait_window(LATEST_WINDOW)
        # The figure for the closing notes; the deadline above is the assertion.
        print(f"frozen sound server: window after {app.elapsed():.2f} s")
        app.wait_accessible(accessibility.CHECK_BOX, "Sound", LATEST_WINDOW)
        server.thaw()
        recording = server.record(work_folder / "heard.wav")
        wait_until(lambda: recording.signal().has_sound(), LATEST_SOUND, "sound once the server answers",
                   abort=app.exit_reason)
        recording.stop()
        close_within(app, LATEST_CLOSE)


def test_a_sound_server_frozen_during_play_leaves_the_sound_box_and_the_close_working(
        desktop, menu, child_env, work_folder):
    with private_sound_server(desktop, child_env, work_folder) as server:
        sound.make_tone(menu.path, "tone.ogg")
        menu.write("autorun.inf", music_settings("tone.ogg"))
        recording = server.record(work_folder / "heard.wav")
        app = menu.start()
        app.wait_window(LATEST_WINDOW)
        wait_until(lambda: recording.signal().has_sound(), LATEST_SOUND, "sound in the recording",
                   abort=app.exit_reason)
        recording.stop()
        server.freeze()
        box = app.click("Sound", accessibility.CHECK_BOX, LATEST_WINDOW)
        wait_until(lambda: "checked" not in accessibility.states(box), LATEST_CLOSE, "the Sound box to untick",
                   abort=app.exit_reason)
        close_within(app, LATEST_CLOSE)
