#!/usr/bin/python3
"""Start-up from a slow medium: the same menu started cold from the disk, a USB 2 stick
and a DVD, side by side in one run.

The stick and the DVD are bench/slow_medium, a FUSE file system serving the menu
folder as such a medium would (see slow_medium.c): a seek for every read that does not
continue the previous one, a bounded throughput, reads one at a time, and the kernel's
page cache empty at each mount. Its files show as 0644 and its folders as 0755, as a
desktop mounts a stick, so the menu starts as a visitor's desktop starts it: /bin/sh
runs the medium's autorun.sh, whose direct start of the launcher is refused, and which
then starts it through the dynamic loader. The disk is a folder on the machine's own
disk whose files are dropped from the page cache before each run (posix_fadvise), so
that it starts cold as well; its reads are not logged. Everything off the medium (the
system's libraries, the home folder with its GStreamer registry, readied by one start
before the measured ones) is warm, as on a visitor's desktop.

The menu: the launcher, autorun.sh, autorun.inf with a splash and music, a 640 x 480
splash picture, the start page and a 30-second Ogg track, published by the
scripts/make-medium.sh of the binary's own source tree (as are autorun.sh and the
disc's layout): every medium serves its stick folder, and "dvd-disc" places the files
where its disc image does. For each medium it reports
exec -> the splash's first frame (its window mapped) and exec -> the start page painted
(as bench/bench.py measures them), and the bytes and requests the medium served before
each, file by file; then the aim: cold from the DVD within the disk's figure +
(bytes read / throughput) + 3 seeks.

Usage: /usr/bin/python3 bench/slow_medium.py --binary BUILD/qvzmenu --medium BUILD/bench/slow_medium [--runs N]
       [--baseline OTHER-BUILD/qvzmenu] [--media disk,stick,dvd,dvd-disc] [--trace]
(qvzmenu-check is taken from beside each binary.)
Not run by ctest.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPOSITORY = HERE.parent
sys.path.insert(0, str(REPOSITORY / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

import bench  # noqa: E402
import desktop as desktop_module  # noqa: E402
import harness  # noqa: E402
import machine  # noqa: E402
import sound  # noqa: E402
from machine import descendants  # noqa: E402

CAPTION = "QVZ slow medium bench"
# name: (seek in ms, throughput in MB/s, kernel cache, files placed as on the disc image);
# None is the disk itself. "dvd" puts each file in a place of its own, so a read seeks
# unless it continues the previous read of the same file; "dvd-disc" places the files
# where scripts/make-medium.sh's disc image has them, so a read seeks unless it starts
# where the previous one ended on the disc, whichever the file. The DVD without the
# kernel's cache ("dvd-uncached", not run unless asked for) shows every read the
# program makes, since each one then goes to the medium.
MEDIA = {
    "disk": None,
    "stick": (3.0, 25.0, True, False),
    "dvd": (100.0, 10.0, True, False),
    "dvd-disc": (100.0, 10.0, True, True),
    "dvd-uncached": (100.0, 10.0, False, False),
}
DEFAULT_MEDIA = ("disk", "stick", "dvd", "dvd-disc")
BASELINE = ", baseline"
LABELS = {"disk": "disk", "stick": "USB 2 stick (3 ms, 25 MB/s)", "dvd": "DVD (100 ms, 10 MB/s), a place a file",
          "dvd-disc": "DVD, the disc image's layout", "dvd-uncached": "DVD, no page cache"}
# How long after the page is painted the reads are still followed.
AFTER_PAINT_SECONDS = 4.0
MUSIC_SECONDS = 30


def repository_of(binary):
    """The source tree the binary was built from: its autorun.sh and make-medium.sh go with it."""
    for folder in Path(binary).resolve().parents:
        if (folder / "scripts" / "make-medium.sh").is_file() and (folder / "examples" / "menu" / "autorun.sh").is_file():
            return folder
    return REPOSITORY


def make_menu(folder, binary):
    folder.mkdir(parents=True)
    shutil.copyfile(binary, folder / "qvzmenu")
    shutil.copyfile(repository_of(binary) / "examples" / "menu" / "autorun.sh", folder / "autorun.sh")
    (folder / "qvz.htm").write_text(bench.PAGE)
    # What the page links to, so that the menu passes make-medium.sh's check; never read.
    (folder / "doc.pdf").write_bytes(b"%PDF-1.4\n%%EOF\n")
    (folder / "autorun.inf").write_text(
        f"[form]\nCaption={CAPTION}\nUseSplash=1\nEffect=0\nSw=640\nSh=480\nmusic=1\nmusicfile=music.ogg\n")
    subprocess.run(["convert", "-seed", "7", "-size", "640x480", "plasma:fractal", "-quality", "90",
                    str(folder / "qvz_splash.jpg")], check=True)
    wav = folder.parent / "music.wav"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wav), "synth", str(MUSIC_SECONDS),
                    "pluck", "220", "vol", "0.5"], check=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", str(wav), "-c:a", "libvorbis", "-q:a", "5",
                    str(folder / "music.ogg")], check=True)
    wav.unlink()
    for path in folder.iterdir():
        path.chmod(0o644)


def publish(menu, output, binary):
    """The menu as its publisher ships it: scripts/make-medium.sh of the binary's tree makes
    OUTPUT/stick and OUTPUT/disc.iso. Gives the stick folder (the files every medium serves)
    and a layout file, "<byte address> /<path>" a line, of where the disc image puts them."""
    repository = repository_of(binary)
    env = dict(os.environ, QVZMENU=str(binary), QVZMENU_CHECK=str(Path(binary).with_name("qvzmenu-check")))
    subprocess.run(["sh", str(repository / "scripts" / "make-medium.sh"), str(menu), str(output)], env=env,
                   check=True, stdout=subprocess.DEVNULL)
    report = subprocess.run(["xorriso", "-indev", str(output / "disc.iso"), "-find", "/", "-exec", "report_lba"],
                            capture_output=True, text=True, check=True).stdout
    lines = []
    for line in report.splitlines():
        # "File data lba:  0 ,       65 ,        3 ,     5000 , '/a'"
        if line.startswith("File data lba:"):
            fields = [field.strip() for field in line.split(":", 1)[1].split(",", 4)]
            lines.append(f"{int(fields[1]) * 2048} {fields[4][1:-1]}")
    layout = output / "layout"
    layout.write_text("".join(line + "\n" for line in lines))
    return output / "stick", layout


def drop_from_cache(folder):
    """Drops the folder's files from the page cache, as if never read since boot."""
    for path in folder.iterdir():
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


class Medium:
    """One mount of the simulated medium, fresh (and so cold) for each run."""

    def __init__(self, server, source, mountpoint, log, seek_ms, mb_per_s, cached, layout=None):
        self.server, self.source, self.mountpoint, self.log = server, source, mountpoint, log
        self.seek_ms = seek_ms
        self.options = (f"seek_ms={seek_ms},mb_per_s={mb_per_s},log={log}" + ("" if cached else ",no_cache")
                        + (f",layout={layout}" if layout else ""))
        self.process = None

    def __enter__(self):
        self.mountpoint.mkdir(parents=True, exist_ok=True)
        if self.log.exists():
            self.log.unlink()
        self.process = subprocess.Popen([str(self.server), str(self.source), str(self.mountpoint), "-f",
                                         "-o", self.options], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        harness.wait_until(lambda: os.path.ismount(self.mountpoint), 10, "the medium mounted",
                           abort=lambda: self.process.poll() is not None and self.process.stderr.read().decode())
        return self.mountpoint

    def __exit__(self, *exc):
        for argv in (["umount", str(self.mountpoint)], ["umount", "-l", str(self.mountpoint)]):
            if subprocess.run(argv, capture_output=True).returncode == 0:
                break
            time.sleep(0.5)  # a process of the tree may still be closing its files
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def reads(self):
        """[(end time, file, offset, size, whether it paid a full seek, drive busy ms)] of every read
        served, in order."""
        rows = []
        for line in self.log.read_text().splitlines():
            # The path may hold spaces: it is everything between the first field and the last five.
            stamp, rest = line.split(" ", 1)
            path, offset, size, _wait, seek, busy = rest.rsplit(" ", 5)
            sought = self.seek_ms > 0 and float(seek) >= self.seek_ms - 0.001
            rows.append((float(stamp), path, int(offset), int(size), sought, float(busy)))
        return rows


def read_before(reads, moment):
    """{file: [bytes, requests, seeks, drive busy ms]} of the reads served before `moment`."""
    files = {}
    for stamp, path, _offset, size, sought, busy in reads:
        if moment is not None and stamp <= moment:
            entry = files.setdefault(path.lstrip("/"), [0, 0, 0, 0.0])
            entry[0] += size
            entry[1] += 1
            entry[2] += 1 if sought else 0
            entry[3] += busy
    return files


def start_once(desktop, screen, work, folder):
    """Starts the menu in `folder` as a desktop's autorun does; the moments seen."""
    # One home for every run, made ready by a start before the measured ones: a
    # visitor's desktop has its GStreamer registry and sound server cookie already,
    # and building the registry in a fresh home takes seconds.
    env = desktop.child_env(work / "home")
    screen.drain()
    start = time.monotonic()
    process = subprocess.Popen(["/bin/sh", str(folder / "autorun.sh")], cwd=work, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    moments = {"exec": start}
    try:
        pids = lambda: set(descendants(process.pid))  # noqa: E731
        deadline = start + 60
        splash, client, title = screen.wait_map(pids, deadline)
        moments["splash"] = splash
        main, client, _ = screen.wait_map(pids, deadline, lambda c, t: t == CAPTION)
        moments["main"] = main
        painted, _ = screen.wait_colour(client, bench.PAGE_COLOUR, main + 30)
        moments["painted"] = painted
        time.sleep(AFTER_PAINT_SECONDS)  # the reads that follow the paint, logged meanwhile
    except TimeoutError as error:
        moments["error"] = str(error)
    finally:
        harness.stop_group(process)
    return moments


def mb(count):
    return f"{count / 1e6:.2f} MB"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--medium", required=True, help="the slow_medium FUSE server")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--media", default=",".join(DEFAULT_MEDIA), help="which of " + ", ".join(MEDIA))
    parser.add_argument("--trace", action="store_true", help="list every read of the last run of each slow medium")
    parser.add_argument("--baseline", help="another build's qvzmenu, run beside --binary on every medium")
    options = parser.parse_args()
    media = options.media.split(",")
    if any(MEDIA[name] for name in media):
        # Without them no slow medium can be mounted; the rest of bench/run.sh still runs.
        if not os.access(options.medium, os.X_OK):
            print(f"No slow medium: {options.medium} was not built (it needs libfuse3-dev; "
                  "scripts/install-deps.sh installs it).")
            return
        if not os.access("/dev/fuse", os.R_OK | os.W_OK):
            print("No slow medium: /dev/fuse is not usable here.")
            return
    warning = machine.busy()
    if warning:
        print(warning, flush=True)

    work = Path(tempfile.mkdtemp(prefix="qvz-slow-"))
    desktop = desktop_module.Desktop().start()
    # (subject, medium, binary): each binary has its own copy of the menu.
    subjects = [(name, name, options.binary) for name in media]
    if options.baseline:
        subjects += [(f"{name}{BASELINE}", name, options.baseline) for name in media]
    results = {subject: [] for subject, _, _ in subjects}
    try:
        sound.SoundServer(desktop).start()
        screen = bench.Screen(desktop.env["DISPLAY"])
        # Each binary's menu as make-medium.sh of its own tree publishes it (the
        # launcher stripped, the disc's files in that script's order).
        sources, layouts = {}, {}
        for binary in {binary for _, _, binary in subjects}:
            menu = work / f"menu-{len(sources)}"
            make_menu(menu, Path(binary).resolve())
            source, layouts[binary] = publish(menu, work / f"published-{len(sources)}", Path(binary).resolve())
            shutil.copytree(source, source.with_name(source.name + "-disk"))
            sources[binary] = source
        sizes = {path.name: path.stat().st_size for path in sources[options.binary].iterdir()}
        start_once(desktop, screen, work, sources[options.binary])  # readies the shared home
        for run in range(options.runs):
            for name, medium_name, binary in subjects:
                if MEDIA[medium_name] is None:
                    disk = sources[binary].with_name(sources[binary].name + "-disk")
                    drop_from_cache(disk)
                    moments = start_once(desktop, screen, work, disk)
                    reads = None
                else:
                    seek_ms, mb_per_s, cached, placed = MEDIA[medium_name]
                    medium = Medium(Path(options.medium).resolve(), sources[binary], work / f"mnt-{medium_name}",
                                    work / f"{medium_name}.log", seek_ms, mb_per_s, cached,
                                    layouts[binary] if placed else None)
                    with medium as mountpoint:
                        moments = start_once(desktop, screen, work, mountpoint)
                    reads = medium.reads()
                results[name].append((moments, reads))
                print(f"run {run + 1} {name}: " + ", ".join(
                    f"{key} +{(value - moments['exec']) * 1000:.0f} ms" for key, value in moments.items()
                    if isinstance(value, float) and key != "exec")
                    + (f" ({moments['error']})" if "error" in moments else ""), flush=True)
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)
    report(results, sizes, options.trace)


def medium_of(subject):
    return subject.removesuffix(BASELINE)


def label_of(subject):
    return LABELS[medium_of(subject)] + (BASELINE if subject.endswith(BASELINE) else "")


def report(results, sizes, trace=False):
    def after_exec(name, key):
        return [(m[key] - m["exec"]) * 1000 for m, _ in results[name] if key in m]

    def read_figures(name, key):
        """Median bytes and requests read before the moment, and the files of the last run."""
        rows = [(read_before(reads, m.get(key)), m) for m, reads in results[name] if reads is not None]
        if not rows:
            return None
        totals = [[sum(v[i] for v in files.values()) for i in range(4)] for files, _ in rows]
        return [statistics.median(t[i] for t in totals) for i in range(4)]

    media = list(results)
    print()
    print("| figure | " + " | ".join(label_of(name) for name in media) + " |")
    print("|---|" + "---|" * len(media))
    for key, label in (("splash", "exec → splash's first frame"), ("painted", "exec → page painted")):
        print(f"| {label} | " + " | ".join(machine.spread(after_exec(name, key), " ms", 0) for name in media) + " |")
        cells = []
        for name in media:
            figures = read_figures(name, key)
            cells.append("—" if not figures else f"{mb(figures[0])}, {figures[1]:.0f} requests, "
                         f"{figures[2]:.0f} seeks, drive busy {figures[3]:.0f} ms")
        print("| read from the medium before it (median) | " + " | ".join(cells) + " |")
    cells = []
    for name in media:
        figures = [(m, reads) for m, reads in results[name] if reads is not None]
        totals = [sum(read[3] for read in reads) for _, reads in figures]
        counts = [len(reads) for _, reads in figures]
        cells.append("—" if not figures else
                     f"{mb(statistics.median(totals))} in {statistics.median(counts):.0f} requests")
    print(f"| read until {AFTER_PAINT_SECONDS:.0f} s after the paint | " + " | ".join(cells) + " |")
    print()

    # The aim, for each slow medium against the disk.
    for name in media:
        disk = "disk" + (BASELINE if name.endswith(BASELINE) else "")
        if MEDIA[medium_of(name)] is None or disk not in results:
            continue
        seek_ms, mb_per_s, _cached, _placed = MEDIA[medium_of(name)]
        for key, label in (("splash", "splash's first frame"), ("painted", "page painted")):
            disk_ms = statistics.median(after_exec(disk, key) or [float("nan")])
            mine = after_exec(name, key)
            figures = read_figures(name, key)
            if not mine or not figures:
                continue
            aim = disk_ms + figures[0] / (mb_per_s * 1e6) * 1000 + 3 * seek_ms
            measured = statistics.median(mine)
            print(f"- {label_of(name)}, {label}: {measured:.0f} ms against the aim {aim:.0f} ms "
                  f"(disk {disk_ms:.0f} + {mb(figures[0])} at {mb_per_s:g} MB/s + 3 × {seek_ms:g} ms): "
                  f"{'met' if measured <= aim else 'not met, ' + f'{measured - aim:.0f} ms over'}; "
                  f"the drive itself was busy {figures[3]:.0f} ms of it ({figures[2]:.0f} seeks), against "
                  f"{aim - disk_ms:.0f} ms")
    print()

    # What each file cost, in the last run of each slow medium.
    for name in media:
        if MEDIA[medium_of(name)] is None:
            continue
        moments, reads = results[name][-1]
        splash, painted = read_before(reads, moments.get("splash")), read_before(reads, moments.get("painted"))
        everything = read_before(reads, float("inf"))
        print(f"{label_of(name)}, last run: bytes (requests, seeks) read from the medium, by file")
        print()
        print("| file | size | before the splash | before the page | until "
              f"{AFTER_PAINT_SECONDS:.0f} s after |")
        print("|---|---|---|---|---|")
        for path in sorted(everything, key=lambda p: -everything[p][0]):
            def cell(files):
                entry = files.get(path)
                return f"{entry[0]:,} ({entry[1]}, {entry[2]} seeks)" if entry else "—"
            print(f"| {path} | {sizes.get(path, 0):,} | {cell(splash)} | {cell(painted)} | {cell(everything)} |")
        print()
        if trace:
            print(f"{label_of(name)}, last run: every read, ms after exec (the moments marked)")
            marks = sorted((value, key) for key, value in moments.items() if isinstance(value, float))
            for stamp, path, offset, size, sought, busy in reads:
                while marks and marks[0][0] <= stamp:
                    print(f"  {(marks[0][0] - moments['exec']) * 1000:8.1f}  -- {marks.pop(0)[1]}")
                print(f"  {(stamp - moments['exec']) * 1000:8.1f}  {path} {offset:,} +{size:,}"
                      f"{' (seek)' if sought else ''}, drive busy {busy:.1f} ms")
            print()


if __name__ == "__main__":
    main()
