#!/usr/bin/python3
"""Memory with music: PSS of the whole process tree while music loops, beside the same
menu without music, for long tracks: a 4-minute MIDI tune, a 30-second WAV and a
10-minute Ogg (the aim: at most 8 MB over the menu without music, whatever the length).

Each subject is started in turn, run after run (interleaved); its tree's PSS is read
once a second from the main window's map until it has not grown by more than 0.5 MB
for 5 seconds (the music is then rendered or buffered) or 60 seconds have passed, and
the last reading is kept. Runs the real program on the end-to-end suite's private
desktop and sound server. Not run by ctest.

    QVZMENU_BINARY=build/qvzmenu /usr/bin/python3 bench/music_memory.py [--runs 3]
    /usr/bin/python3 bench/music_memory.py --binary old=/path/qvzmenu --binary new=build/qvzmenu

With --binary given more than once, the binaries take turns within each run and each
gets its own table.

With --breakdown, the launcher's own process (not its web engine's) is also broken down
at its last reading: anonymous and private dirty memory by mapping (each library's
relocated data and variables, heaps, thread stacks, malloc's thread arenas), and its
shared memory (the sound server's pools); each subject's groups are printed beside the
menu without music, largest differences first.
"""

import argparse
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

import bench  # noqa: E402
import desktop as desktop_module  # noqa: E402
import harness  # noqa: E402
import machine  # noqa: E402
import sound  # noqa: E402

CAPTION = "QVZ music memory bench"
STEADY_SECONDS = 5
STEADY_MB = 0.5
LONGEST_SECONDS = 60
AIM_MB = 8.0


def midi_tune(folder, name, seconds):
    """A tune of one note a second, up and down a scale, for `seconds` (960 ticks a second)."""
    scale = (60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62)
    return sound.make_midi(folder, name, notes=tuple((scale[i % len(scale)], 960) for i in range(seconds)))


def audio_track(folder, name, seconds):
    """A plucked note every half second for `seconds`, as WAV or, by the name, Ogg Vorbis."""
    folder = Path(folder)
    wav = folder / (name + ".wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wav), "synth", "0.5", "pluck", "330",
                    "vol", "0.5", "repeat", str(seconds * 2 - 1)], check=True, capture_output=True)
    target = folder / name
    if target.suffix == ".wav":
        wav.replace(target)
    else:
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(wav), "-c:a", "libvorbis", "-q:a", "5",
                        str(target)], check=True, capture_output=True)
        wav.unlink()
    return target


# label: (file name, maker, seconds); None is the menu without music.
SUBJECTS = {
    "no music": None,
    "MIDI, 4 min": ("tune.mid", midi_tune, 240),
    "WAV, 30 s": ("track.wav", audio_track, 30),
    "Ogg, 10 min": ("track.ogg", audio_track, 600),
}


def tree_pss_parts_mb(pid):
    """PSS of the tree: {"Pss": all, "Pss_Anon": anonymous memory (heaps, decoded audio),
    "Pss_File": mapped files (the libraries)}."""
    parts = dict.fromkeys(("Pss", "Pss_Anon", "Pss_File"), 0.0)
    for member in machine.descendants(pid):
        try:
            for line in Path(f"/proc/{member}/smaps_rollup").read_text().splitlines():
                key = line.split(":")[0]
                if key in parts:
                    parts[key] += int(line.split()[1]) / 1024.0
        except OSError:
            pass
    return parts


def mapping_group(name, start, size_kb, previous_end, previous_name):
    """What a mapping of the launcher holds: a library's name for its data, or a kind
    of anonymous memory. A thread's stack is an 8 MB mapping just above its guard page;
    malloc's arenas for threads start on a 64 MB boundary."""
    if name.startswith("/"):
        return Path(name).name.split(".so")[0] + (".so" if ".so" in name else "")
    if name:
        return name  # [heap], [stack], [vvar], ...
    if size_kb == 8192 and previous_end == start and previous_name == "guard":
        return "thread stacks"
    if start % (64 << 20) == 0:
        return "malloc thread arenas"
    return "other anonymous"


def breakdown(pid):
    """{group: [Anonymous kB, Private_Dirty kB, Shared (memfd/shm) kB]} for one process."""
    groups = {}
    previous_end, previous_name = None, None
    current, key = None, None
    try:
        lines = Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except OSError:
        return groups
    for line in lines:
        fields = line.split()
        if "-" in fields[0] and not line.endswith(" kB"):
            low, high = (int(part, 16) for part in fields[0].split("-"))
            name = " ".join(fields[5:]) if len(fields) > 5 else ""
            perms = fields[1]
            if not name and perms == "---p":
                kind = "guard"
            else:
                kind = name or "anon"
            key = mapping_group(name, low, (high - low) // 1024, previous_end, previous_name)
            if perms.startswith("---"):
                key = None  # guard pages and reserved address space hold nothing
            if name.startswith("/memfd:") or name.startswith("/dev/shm"):
                key = "shared memory (" + name.split()[0] + ")"
            previous_end, previous_name = high, kind
            current = groups.setdefault(key, [0, 0, 0]) if key else None
        elif current is not None and fields[0] in ("Anonymous:", "Private_Dirty:", "Shared_Dirty:"):
            index = {"Anonymous:": 0, "Private_Dirty:": 1, "Shared_Dirty:": 2}[fields[0]]
            if index < 2 or key.startswith("shared memory"):
                current[index] += int(fields[1])
    return {group: values for group, values in groups.items() if any(values)}


def print_breakdowns(name, breakdowns):
    """Each subject's groups beside the menu without music, largest differences first."""
    if "no music" not in breakdowns:
        return
    base = breakdowns["no music"]
    for label, groups in breakdowns.items():
        if label == "no music":
            continue
        print(f"\n{name} {label}: the launcher's own memory beside no music (kB: anonymous, private dirty, shared)")
        total = [sum(values[i] for values in groups.values()) - sum(values[i] for values in base.values()) for i in range(3)]
        print(f"  {'all':40s} {total[0]:+8d} {total[1]:+8d} {total[2]:+8d}")
        differences = []
        for group in set(groups) | set(base):
            now, before = groups.get(group, [0, 0, 0]), base.get(group, [0, 0, 0])
            differences.append((group, [now[i] - before[i] for i in range(3)]))
        differences.sort(key=lambda item: -max(abs(value) for value in item[1]))
        for group, values in differences:
            if max(abs(value) for value in values) >= 64:
                print(f"  {group[:40]:40s} {values[0]:+8d} {values[1]:+8d} {values[2]:+8d}")


def threads(pid):
    """The names of the launcher's threads and how many of each."""
    names = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
        except OSError:
            continue
        names[name] = names.get(name, 0) + 1
    return names


def measure(session, binary, root, label, track, run, details=None):
    folder = root / f"{label.replace(' ', '-').replace(',', '')}-{run}"
    menu = harness.Menu(folder=folder / "menu", binary=binary, workdir=folder / "cwd", logs=folder / "logs",
                        env=session.child_env(folder / "home"), desktop=session)
    menu.write("qvz.htm", bench.PAGE)
    settings = f"[form]\nCaption={CAPTION}\n"
    if track:
        name, _maker, _seconds = track
        shutil.copyfile(root / name, menu.path / name)
        settings += f"music=1\nmusicfile={name}\n"
    menu.write("autorun.inf", settings)
    app = menu.start()
    try:
        app.wait_window(30.0, title=CAPTION)
        readings = []
        end = time.monotonic() + LONGEST_SECONDS
        while time.monotonic() < end:
            readings.append(tree_pss_parts_mb(app.pid))
            recent = [reading["Pss"] for reading in readings[-STEADY_SECONDS - 1:]]
            if len(recent) > STEADY_SECONDS and max(recent) - recent[0] <= STEADY_MB:
                break
            time.sleep(1.0)  # one reading a second
        if details is not None:
            details["breakdown"] = breakdown(app.pid)
            details["threads"] = threads(app.pid)
        return readings[-1], len(readings)
    finally:
        menu.stop_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--binary", action="append", default=[], metavar="LABEL=PATH",
                        help="a binary to measure, named in the tables (repeat to compare)")
    parser.add_argument("--breakdown", action="store_true",
                        help="break the launcher's own memory down by mapping (first run)")
    options = parser.parse_args()
    warning = machine.busy()
    if warning:
        print(warning, flush=True)
    binaries = machine.binaries_to_measure(options.binary)
    session = desktop_module.Desktop()
    session.start()
    figures = {name: {label: [] for label in SUBJECTS} for name in binaries}
    breakdowns = {name: {} for name in binaries}
    try:
        sound.SoundServer(session).start()
        root = session.root / "bench"
        root.mkdir()
        for track in SUBJECTS.values():
            if track:
                name, maker, seconds = track
                maker(root, name, seconds)
        for run in range(options.runs):
            for label, track in SUBJECTS.items():
                for name, binary in binaries.items():
                    details = {} if options.breakdown and run == 0 else None
                    parts, seconds = measure(session, binary, root, f"{name} {label}".strip(), track, run, details)
                    if details:
                        breakdowns[name][label] = details["breakdown"]
                        print(f"  threads: {details['threads']}", flush=True)
                    figures[name][label].append(parts)
                    print(f"run {run + 1} {name} {label}: PSS {parts['Pss']:.1f} MB, anonymous {parts['Pss_Anon']:.1f} MB, "
                          f"files {parts['Pss_File']:.1f} MB (steady after {seconds} s)", flush=True)
    finally:
        session.stop()
        shutil.rmtree(session.root, ignore_errors=True)

    for name in binaries:
        print_table(name, figures[name], options.runs)
        print_breakdowns(name, breakdowns[name])


def print_table(name, figures, runs):
    def median(label, key):
        return statistics.median(parts[key] for parts in figures[label])

    print()
    if name:
        print(f"{name}:")
    print(f"| music | PSS of the process tree, median (min–max) of {runs} | over no music | "
          f"of which anonymous (heaps, decoded audio) | of which mapped files (libraries) | "
          f"aim: anonymous at most +{AIM_MB:g} MB |")
    print("|---|---|---|---|---|---|")
    for label in figures:
        over = {key: median(label, key) - median("no music", key) for key in ("Pss", "Pss_Anon", "Pss_File")}
        # PSS's file-backed part moves with what other programs on the machine map,
        # so the aim is judged on the anonymous part.
        verdict = "—" if SUBJECTS[label] is None else ("met" if over["Pss_Anon"] <= AIM_MB else "not met")
        print(f"| {label} | {machine.spread([parts['Pss'] for parts in figures[label]], ' MB')} "
              f"| {over['Pss']:+.1f} MB | {over['Pss_Anon']:+.1f} MB | {over['Pss_File']:+.1f} MB | {verdict} |")


if __name__ == "__main__":
    main()
