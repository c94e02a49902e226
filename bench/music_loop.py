#!/usr/bin/python3
"""Background music figures: the gap at each loop point per format, the CPU the
program uses and how often it wakes while music loops and the window is idle, and (with
--soak N) the memory growth over N minutes of looping.

Each format is played three times: as the one-second test tone, as a 0.4-second one whose
first loop points fall inside the one-second start-up pause, while the program's event
loop is held, and as a 6-second one, longer than the head the player keeps in memory, so
that each of its loop points joins the head to a renderer started over (listened to for
three loops). A loop point counts as a start-up one when it is heard before the main
window is seen on screen. Ends with a table: per format, the gaps at start-up loop points
and at later ones as median (min–max) over the loop points, the number of loop points, and
idle CPU and wake-ups per second as median (min–max) over five 2-second windows. With
--threads, each run also prints which threads of the tree woke over ten seconds, by process
and thread name, busiest first.

Runs the real program on the end-to-end suite's private desktop and sound server and
measures from what the null sink's monitor recorded. Not run by ctest.

    QVZMENU_BINARY=build/qvzmenu /usr/bin/python3 bench/music_loop.py [--soak 10]
"""

import argparse
import shutil
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

import desktop as desktop_module  # noqa: E402
import harness  # noqa: E402
import sound  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import machine  # noqa: E402

LISTEN_SECONDS = 6.0
CAPTION = "QVZ music bench"
SHORT_SECONDS = 0.4
LONG_SECONDS = 6.0
LONG_LOOPS = 3


def tone(folder, name, seconds=None):
    """The test tone (one second), or one of `seconds` with the same marker."""
    if name.endswith(".mid"):
        # A short marker note, then a held one, so each loop's start can be found
        # (960 ticks are a second).
        body = int((seconds or 1.0) * 960) - 96
        sound.make_midi(folder, name, notes=((81, 96), (69, body)))
    elif seconds:
        other_tone(folder, name, seconds)
    else:
        sound.make_tone(folder, name)


def other_tone(folder, name, seconds):
    """The test tone's marker and body, cut or drawn out to `seconds`."""
    import subprocess
    full = sound.make_tone(folder, "." + name + ".full.wav")
    target = Path(folder) / name
    cut = full.with_name("." + name + ".cut.wav")
    if seconds <= sound.TONE_SECONDS:
        edit = ["trim", "0", str(seconds)]
    else:
        # The marker, then a longer body.
        body = full.with_name("." + name + ".body.wav")
        subprocess.run(["sox", "-n", "-r", str(sound.RATE), "-c", "2", "-b", "16", str(body), "synth",
                        str(seconds - sound.MARKER_SECONDS), "sine", "440", "vol", "0.5"], check=True,
                       capture_output=True)
        marker = full.with_name("." + name + ".marker.wav")
        subprocess.run(["sox", str(full), str(marker), "trim", "0", str(sound.MARKER_SECONDS)], check=True,
                       capture_output=True)
        subprocess.run(["sox", str(marker), str(body), str(full)], check=True, capture_output=True)
        marker.unlink()
        body.unlink()
        edit = ["trim", "0", str(seconds)]
    subprocess.run(["sox", str(full), str(cut), *edit], check=True, capture_output=True)
    if target.suffix.lower() == ".wav":
        cut.replace(target)
    else:
        codec = {".ogg": ["-c:a", "libvorbis", "-q:a", "6"], ".flac": ["-c:a", "flac"],
                 ".mp3": ["-c:a", "libmp3lame", "-b:a", "192k"]}[target.suffix.lower()]
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(cut), *codec, str(target)],
                       check=True, capture_output=True)
        cut.unlink()
    full.unlink()
    return target


def pss_kib(pid):
    try:
        text = Path(f"/proc/{pid}/smaps_rollup").read_text()
    except OSError:
        return None
    for line in text.splitlines():
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return None


def thread_names(pid):
    """{(pid, tid): "process/thread"} for every thread of the tree."""
    names = {}
    for member in machine.descendants(pid):
        try:
            process = Path(f"/proc/{member}/comm").read_text().strip()
            threads = list(Path(f"/proc/{member}/task").iterdir())
        except OSError:
            continue
        for thread in threads:
            try:
                names[(member, int(thread.name))] = f"{process}/{(thread / 'comm').read_text().strip()}"
            except OSError:
                pass
    return names


def wakeups_by_thread(pid, seconds=10.0):
    """Wake-ups per second of each thread of the tree over `seconds`, busiest first, as
    [(process/thread, rate)]; threads of one name in one process are added together."""
    names = thread_names(pid)
    before = machine.tree_wakeups(pid)
    time.sleep(seconds)  # a measurement window, not a wait for a condition
    after = machine.tree_wakeups(pid)
    names.update(thread_names(pid))
    rates = {}
    for key, count in after.items():
        name = f"{key[0]}:{names.get(key, '?')}"
        rates[name] = rates.get(name, 0) + (count - before.get(key, 0)) / seconds
    return sorted(((name, round(rate, 1)) for name, rate in rates.items() if rate > 0), key=lambda item: -item[1])


def run(session, server, binary, root, name, soak_minutes=0, seconds=None, threads=False):
    folder = root / name.replace(".", "-")
    counter = 1
    while folder.exists():
        counter += 1
        folder = root / f"{name.replace('.', '-')}-{counter}"
    menu = harness.Menu(folder=folder / "menu", binary=binary, workdir=folder / "cwd", logs=folder / "logs",
                        env=session.child_env(folder / "home"), desktop=session)
    tone(menu.path, name, seconds)
    menu.write("autorun.inf", f"[form]\nCaption={CAPTION}\nmusic=1\nmusicfile={name}\n")
    recording = server.record(folder / "heard.wav")
    app = menu.start()
    result = {"format": name + (f" ({seconds:g} s)" if seconds else "")}
    period = seconds or sound.TONE_SECONDS
    listen = max(LISTEN_SECONDS, LONG_LOOPS * period + 1.0)
    try:
        app.wait_window(20.0, title=CAPTION)
        # Seen within the wait's polling interval of the map.
        shown = recording.moment()
        try:
            harness.wait_until(lambda: recording.signal().first_sound() is not None, 10.0, "sound")
        except harness.WaitTimeout:
            result["error"] = "no sound heard"
            return result
        start = recording.signal().first_sound()
        harness.wait_until(lambda: recording.seconds() >= start + listen, listen + 10, "recording")
        heard = recording.signal()
        gaps = heard.gaps(start + 0.02, start + listen)
        starts = heard.marker_starts(start, start + listen) if not name.endswith(".mid") else []
        periods = [b - a for a, b in zip(starts, starts[1:])]
        # (seconds after the first sound, milliseconds): a gap in the first second or two
        # falls while start-up still holds the event loop.
        result["gaps_ms"] = [(round(at - start, 2), round(length * 1000, 1)) for at, length in gaps]
        result["loop_period_ms"] = round(statistics.median(periods) * 1000, 1) if periods else None
        # Every loop point, with the gap found within 50 ms of it (0 when none); each gap
        # delays the loop points after it.
        point, early, late = start + period, [], []
        while point < start + listen - 0.1:
            near = [length for at, length in gaps if abs(at - point) < 0.05]
            gap = max(near) if near else 0.0
            (early if point < shown else late).append(round(gap * 1000, 1))
            point += period + gap
        result["start_up_gaps_ms"], result["later_gaps_ms"] = early, late
        # Idle: the window is shown and nothing happens but the loop.
        cpu, wakeups = machine.idle_windows(app.pid)
        result["cpu_percent"] = [round(value, 2) for value in cpu]
        result["wakeups_per_second"] = [round(value, 1) for value in wakeups]
        if threads:
            result["wakeups_by_thread"] = wakeups_by_thread(app.pid)
        if soak_minutes:
            first = pss_kib(app.pid)
            samples = [first]
            end = time.monotonic() + soak_minutes * 60
            while time.monotonic() < end:
                time.sleep(30)
                samples.append(pss_kib(app.pid))
            result["pss_kib_start_end"] = (first, samples[-1])
            result["pss_growth_kib"] = samples[-1] - first
            tail = recording.signal()
            result["still_sounding"] = tail.has_sound(tail.duration() - 1.0)
    finally:
        recording.stop()
        menu.stop_all()
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--soak", type=float, default=0, help="minutes of looping Ogg to watch memory over")
    parser.add_argument("--formats", default="tone.wav,tone.ogg,tone.flac,tone.mp3,tone.mid")
    parser.add_argument("--no-short", action="store_true", help="leave out the 0.4-second tones")
    parser.add_argument("--no-long", action="store_true", help="leave out the 6-second tones")
    parser.add_argument("--binary", action="append", default=[], metavar="LABEL=PATH",
                        help="a binary to measure, named in the table (repeat to compare, interleaved)")
    parser.add_argument("--threads", action="store_true", help="also list each thread's wake-ups over ten seconds")
    args = parser.parse_args()
    warning = machine.busy()
    if warning:
        print(warning, flush=True)
    binaries = machine.binaries_to_measure(args.binary)
    session = desktop_module.Desktop()
    session.start()
    try:
        server = sound.SoundServer(session).start()
        root = session.root / "bench"
        root.mkdir()
        results = []
        lengths = [None] + ([] if args.no_short else [SHORT_SECONDS]) + ([] if args.no_long else [LONG_SECONDS])
        for seconds in lengths:
            for name in args.formats.split(","):
                for label, binary in binaries.items():
                    results.append(run(session, server, binary, root, name, seconds=seconds, threads=args.threads))
                    results[-1]["format"] = f"{label} {results[-1]['format']}".strip()
                    print(results[-1], flush=True)
        print()
        print("| format | gap at start-up loop points | gap at later loop points | loop points (start-up + later) "
              "| idle CPU, music looping | wake-ups per second |")
        print("|---|---|---|---|---|---|")
        for result in results:
            if "error" in result:
                print(f"| {result['format']} | {result['error']} | | | | |")
                continue
            early, late = result["start_up_gaps_ms"], result["later_gaps_ms"]
            print(f"| {result['format']} | {machine.spread(early, ' ms')} | {machine.spread(late, ' ms')} "
                  f"| {len(early)} + {len(late)} | {machine.spread(result['cpu_percent'], ' %', 2)} "
                  f"| {machine.spread(result['wakeups_per_second'], ' /s')} |", flush=True)
        if args.soak:
            print(run(session, server, list(binaries.values())[-1], root / "soak", "tone.ogg", soak_minutes=args.soak), flush=True)
    finally:
        session.stop()
        shutil.rmtree(session.root, ignore_errors=True)


if __name__ == "__main__":
    main()
