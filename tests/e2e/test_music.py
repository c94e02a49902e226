"""Background music as a user hears it, recorded from a real sound server.

The program plays into a PulseAudio null sink whose monitor the test records. The
test tone (sound.make_tone) starts with a short high marker, so each start of the track
shows in the recording; a gapless loop is one unbroken wave.

A MIDI tune is piano notes, struck anew at the start of each second and held to its end;
its loop points are checked by the strikes once a second and by the wave not breaking.
"""

import subprocess

import pytest

import accessibility
import sound
from harness import WaitTimeout, music_settings, wait_handed, wait_until

LATEST_WINDOW = 15.0
LATEST_SOUND = 10.0
# How long a test listens for sound that must not come.
QUIET_PERIOD = 2.5
# The Sound box's size in the form's design.
SOUND_BOX_SIZE = (97, 16)


def sound_box(app, timeout=LATEST_WINDOW):
    return app.wait_accessible(accessibility.CHECK_BOX, "Sound", timeout)


def shown(node):
    return "showing" in accessibility.states(node)


def showing_sound_box(app):
    application = app.desktop.a11y.find_application(app.name, app.pid)
    if application is None:
        return None
    return accessibility.find(application, role=accessibility.CHECK_BOX, name="Sound", predicate=shown)


def wait_for_sound(recording, app, after=0.0):
    return wait_until(lambda: recording.signal().has_sound(after), LATEST_SOUND, "sound in the recording",
                      abort=app.exit_reason)


def wait_recorded(recording, app, seconds):
    wait_until(lambda: recording.seconds() >= seconds, seconds + LATEST_SOUND,
               f"{seconds:.1f} s of recording", abort=app.exit_reason)


LOOPING_FORMATS = {
    "wav": ("tone.wav", True),
    "ogg-vorbis": ("tone.ogg", True),
    "flac": ("tone.flac", True),
    "mp3-with-lame-header": ("tone.mp3", True),
}


@pytest.mark.parametrize("name, gapless", list(LOOPING_FORMATS.values()), ids=list(LOOPING_FORMATS))
def test_music_starts_before_the_window_and_loops(sound_server, menu, work_folder, name, gapless):
    sound.make_tone(menu.path, name)
    menu.write("autorun.inf", music_settings(name))
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    window_shown = recording.moment()
    # The monitor hands recorded audio over in blocks, so the recording is compared
    # with the moment the window showed, not read live.
    wait_recorded(recording, app, window_shown + 0.2)
    start = recording.signal().first_sound()
    assert start is not None and start < window_shown, (
        f"music began at {start} s, the window showed at {window_shown:.2f} s into the recording")

    box = sound_box(app)
    wait_until(lambda: shown(box), LATEST_WINDOW, "the Sound box to show",
               describe=lambda: accessibility.states(box))
    assert "checked" in accessibility.states(box)

    # Listen on once the program is up and its event loop free. What is recorded by now
    # was played before now, so the listening starts a little after it.
    listen_from = recording.seconds() + 0.5
    wait_recorded(recording, app, listen_from + 4.2)
    heard = recording.signal()
    starts = heard.marker_starts(listen_from, listen_from + 4.05)
    assert len(starts) >= 4, f"track starts heard in 4 s: {starts}"
    if gapless:
        # From the first sound on: a short track loops from memory, so the loop points
        # that fall while start-up holds the event loop are as seamless as later ones.
        assert heard.gaps(start + 0.02, listen_from + 4.0) == [], "silent gaps (time, length) while looping"
    recording.stop()
    app.close_and_expect_clean_exit()


def test_midi_music_is_heard_and_loops(sound_server, menu, work_folder):
    # A short high note, then a held one to the end of the second, so the wave only
    # breaks where a loop point leaves a hole.
    sound.make_midi(menu.path, "tune.mid", notes=((81, 96), (69, 864)))
    menu.write("autorun.inf", music_settings("tune.mid"))
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    wait_for_sound(recording, app)
    box = sound_box(app)
    wait_until(lambda: shown(box), LATEST_WINDOW, "the Sound box to show")
    listen_from = recording.seconds() + 0.5
    wait_recorded(recording, app, listen_from + 4.2)
    strikes = recording.signal().onsets(listen_from, listen_from + 4.0)
    assert len(strikes) >= 3, f"notes struck in 4 s: {strikes}"
    periods = [later - earlier for earlier, later in zip(strikes, strikes[1:])]
    # The tune is rendered once and looped sample by sample, so it loops at its own length.
    assert all(0.95 < period < 1.05 for period in periods), f"time between strikes: {periods}"
    assert recording.signal().gaps(listen_from, listen_from + 4.0) == [], "silent gaps (time, length) while looping"
    recording.stop()
    app.close_and_expect_clean_exit()


def long_midi(folder):
    # Six minutes of notes: longer than a tune the player renders into memory.
    return sound.make_midi(folder, "long.mid", notes=tuple((60 + index % 12, 960) for index in range(360)))


def long_ogg(folder):
    # Forty seconds: far longer than the head the player keeps in memory; the rest is rendered as it plays.
    target = folder / "long.ogg"
    subprocess.run(["sox", "-n", "-r", str(sound.RATE), "-c", "2", str(target), "synth", "40", "sine", "440",
                    "vol", "0.5"], check=True, capture_output=True)
    return target


TOO_LONG_FOR_MEMORY = {"midi": long_midi, "ogg-vorbis": long_ogg}


@pytest.mark.parametrize("make", list(TOO_LONG_FOR_MEMORY.values()), ids=list(TOO_LONG_FOR_MEMORY))
def test_track_too_long_to_keep_in_memory_is_heard(sound_server, menu, work_folder, make):
    name = make(menu.path).name
    menu.write("autorun.inf", music_settings(name))
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    wait_for_sound(recording, app)
    assert "checked" in accessibility.states(sound_box(app))
    recording.stop()
    app.close_and_expect_clean_exit()


def test_sound_box_pauses_and_resumes_where_it_stopped(sound_server, menu, work_folder):
    sound.make_tone(menu.path, "tone.ogg")
    menu.write("autorun.inf", music_settings("tone.ogg"))
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    box = sound_box(app)
    wait_until(lambda: shown(box), LATEST_WINDOW, "the Sound box to show")
    assert tuple(accessibility.extents(box)[2:]) == SOUND_BOX_SIZE
    # Pause somewhere inside the track, not at a loop point. The monitor hands recorded
    # audio over in blocks, so the first sound may reach the recording after the box shows.
    wait_until(lambda: recording.signal().first_sound() is not None, LATEST_SOUND, "sound in the recording",
               abort=app.exit_reason)
    first = recording.signal().first_sound()
    wait_recorded(recording, app, first + 2.45)

    assert accessibility.click(box)
    wait_until(lambda: "checked" not in accessibility.states(box), 5.0, "the Sound box unticked")
    paused_at = recording.seconds()
    wait_recorded(recording, app, paused_at + 1.5)
    assert recording.signal().silent(paused_at + 0.5), "music still heard after unticking Sound"

    assert accessibility.click(box)
    wait_until(lambda: "checked" in accessibility.states(box), 5.0, "the Sound box ticked")
    resumed_from = recording.seconds()
    wait_for_sound(recording, app, after=resumed_from - 0.2)
    wait_recorded(recording, app, resumed_from + 2.5)
    heard = recording.stop()

    silences = heard.silences(first, None, 0.5)
    assert len(silences) == 1, f"expected one pause, heard silences {silences}"
    pause_start, pause_end = silences[0]
    before = [t for t in heard.marker_starts(first, pause_start)]
    after = heard.marker_starts(pause_end)
    assert before and len(after) >= 2, f"track starts before {before}, after {after}"
    # Resuming from the same place: what played of the track before the pause and
    # what played after it until the next start add up to one track.
    played = (pause_start - before[-1]) + (after[0] - pause_end)
    assert abs(played - sound.TONE_SECONDS) < 0.08, (
        f"{pause_start - before[-1]:.3f} s before the pause + {after[0] - pause_end:.3f} s after it")
    assert abs(after[1] - after[0] - sound.TONE_SECONDS) < 0.05, f"the loop after resuming: {after}"
    app.close_and_expect_clean_exit()


# (settings, files to create) for runs that must stay silent.
NO_MUSIC = {
    "music-yes-is-not-a-number": (music_settings("tone.wav", music="yes"), ["tone.wav"], True),
    "music-0": (music_settings("tone.wav", music="0"), ["tone.wav"], True),
    "musicfile-absent": (music_settings(None), ["tone.wav"], False),
    "musicfile-missing": (music_settings("other.wav"), ["tone.wav"], False),
    "absolute-windows-path": (music_settings("C:\\tone.wav"), ["tone.wav"], False),
}


@pytest.mark.parametrize("settings, files, _music_off", list(NO_MUSIC.values()), ids=list(NO_MUSIC))
def test_no_music_and_no_sound_box(sound_server, menu, work_folder, settings, files, _music_off):
    for name in files:
        sound.make_tone(menu.path, name)
    menu.write("autorun.inf", settings)
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    sound_box(app)  # the window's widgets are exported
    listened_from = recording.seconds()
    wait_recorded(recording, app, listened_from + QUIET_PERIOD)
    heard = recording.stop()
    assert heard.silent(0.0), f"sound heard at {heard.first_sound():.2f} s"
    assert showing_sound_box(app) is None, "the Sound box is showing"
    app.close_and_expect_clean_exit()


def test_musicfile_with_backslash_plays_from_a_subfolder(sound_server, menu, work_folder):
    sound.make_tone(menu.path / "music", "tone.ogg")
    menu.write("autorun.inf", music_settings("music\\tone.ogg"))
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    wait_for_sound(recording, app)
    wait_until(lambda: showing_sound_box(app), LATEST_WINDOW, "the Sound box to show", abort=app.exit_reason)
    recording.stop()
    app.close_and_expect_clean_exit()


DAMAGED = {
    "not-audio-at-all": ("tone.ogg", b"this is not a sound file\n" * 200),
    "truncated-ogg-page": ("tone.ogg", b"OggS\x00\x02" + b"\x00" * 40),
}


@pytest.mark.parametrize("name, contents", list(DAMAGED.values()), ids=list(DAMAGED))
def test_damaged_music_file_reports_gstreamers_message(sound_server, menu, work_folder, name, contents):
    path = menu.write(name, contents)
    expected = sound.gstreamer_error(path)
    if expected and expected[-1] > ".":
        expected += "."
    menu.write("autorun.inf", music_settings(name))
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    dialog = app.wait_dialog(LATEST_WINDOW)
    texts = [text for text in accessibility.texts(dialog) if text]
    assert expected in texts, f"error box texts {texts}, GStreamer says {expected!r}"
    app.click("OK")
    app.wait_window(LATEST_WINDOW, title="Music")
    sound_box(app)
    heard = recording.stop()
    assert heard.silent(0.0)
    assert showing_sound_box(app) is None, "the Sound box is showing after a failed open"
    app.close_and_expect_clean_exit()


LINK_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Songs</title></head><body>
<p><a href="song.mp3">Song</a></p><p><a href="song.MP3">Loud song</a></p>
</body></html>
"""


def song_menu(menu, settings):
    menu.write("qvz.htm", LINK_PAGE)
    for name in ("song.mp3", "song.MP3"):
        sound.make_tone(menu.path, name)
    sound.make_tone(menu.path, "tone.ogg")
    menu.write("autorun.inf", settings)


def test_mp3_links_go_to_the_desktop_and_only_lower_case_silences_the_music(sound_server, menu, desktop,
                                                                           spy_desktop, work_folder):
    song_menu(menu, music_settings("tone.ogg"))
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    box = sound_box(app)
    wait_until(lambda: shown(box), LATEST_WINDOW, "the Sound box to show")

    # ".MP3" is not the rule's extension: the file is handed on and the music goes on.
    app.click_with_mouse("Loud song", timeout=LATEST_WINDOW)
    wait_handed(spy_desktop, app, "music", menu, "song.MP3", LATEST_WINDOW)
    handed = recording.seconds()
    wait_recorded(recording, app, handed + 2.0)
    assert recording.signal().has_sound(handed + 1.0), "the music stopped after a link to song.MP3"

    app.click_with_mouse("Song", timeout=LATEST_WINDOW)
    wait_handed(spy_desktop, app, "music", menu, "song.mp3", LATEST_WINDOW)
    # What the sink still held when the player closed is heard a moment longer.
    silenced = recording.seconds()
    wait_recorded(recording, app, silenced + 1.5 + QUIET_PERIOD)
    assert recording.signal().silent(silenced + 1.5), "music heard after a link to song.mp3"

    # The player is closed for good: the Sound box is unticked and takes no clicks, so
    # it can raise no error.
    wait_until(lambda: "sensitive" not in accessibility.states(box), LATEST_WINDOW,
               "the Sound box to be disabled", describe=lambda: accessibility.states(box))
    assert "checked" not in accessibility.states(box)
    assert "showing" in accessibility.states(box)
    app.click_with_mouse("Sound", role=accessibility.CHECK_BOX, timeout=LATEST_WINDOW)
    with pytest.raises(WaitTimeout):
        app.wait_dialog(QUIET_PERIOD)
    assert "checked" not in accessibility.states(box)
    recording.stop()
    app.close_and_expect_clean_exit()


def test_mp3_link_without_music_shows_no_message(sound_server, menu, desktop, spy_desktop):
    song_menu(menu, music_settings(None, music=None))
    app = menu.start()
    app.wait_window(LATEST_WINDOW)
    app.click_with_mouse("Song", timeout=LATEST_WINDOW)
    wait_handed(spy_desktop, app, "music", menu, "song.mp3", LATEST_WINDOW)
    with pytest.raises(WaitTimeout):
        app.wait_dialog(QUIET_PERIOD)
    app.close_and_expect_clean_exit()


def test_no_sound_server_reports_gstreamers_message(menu, child_env, work_folder):
    child_env["PULSE_SERVER"] = f"unix:{work_folder / 'no-server-here'}"
    # GStreamer's own words follow the program's, which say what failed.
    expected = f"No sound server answered ({sound.sound_server_warning(child_env)})"
    sound.make_tone(menu.path, "tone.ogg")
    menu.write("autorun.inf", music_settings("tone.ogg"))
    app = menu.start()
    dialog = app.wait_dialog(LATEST_WINDOW)
    texts = [text for text in accessibility.texts(dialog) if text]
    assert expected in texts, f"error box texts {texts}, GStreamer says {expected!r}"
    app.click("OK")
    app.wait_window(LATEST_WINDOW, title="Music")
    sound_box(app)
    assert showing_sound_box(app) is None, "the Sound box is showing without a sound server"
    app.close_and_expect_clean_exit()


def streams_of(sound_server, app):
    """How many playback streams of `app` the sound server holds."""
    listing = subprocess.run(["pactl", "list", "sink-inputs"], env=sound_server.env, capture_output=True, text=True,
                             timeout=10, check=True).stdout
    return sum(f'application.process.id = "{app.pid}"' in block for block in listing.split("Sink Input #")[1:])


def test_of_two_launchers_of_one_menu_only_one_plays(sound_server, menu):
    sound.make_tone(menu.path, "tone.ogg")
    menu.write("autorun.inf", music_settings("tone.ogg"))
    first = menu.start()
    first.wait_window(LATEST_WINDOW)
    wait_until(lambda: streams_of(sound_server, first) == 1, LATEST_SOUND, "the first launcher's stream",
               abort=first.exit_reason)

    second = menu.start()
    second.wait_window(LATEST_WINDOW)
    box = sound_box(second)
    wait_until(lambda: shown(box), LATEST_WINDOW, "the second launcher's Sound box to show")
    assert "checked" not in accessibility.states(box)
    with pytest.raises(WaitTimeout):
        wait_until(lambda: streams_of(sound_server, second) > 0, QUIET_PERIOD, "a stream of the second launcher")
    assert streams_of(sound_server, first) == 1

    # The first one gone, the second plays when Sound is ticked there.
    first.close_and_expect_clean_exit()
    assert accessibility.click(box)
    wait_until(lambda: streams_of(sound_server, second) == 1, LATEST_SOUND, "the second launcher's stream",
               abort=second.exit_reason)
    assert "checked" in accessibility.states(box)
    second.close_and_expect_clean_exit()
