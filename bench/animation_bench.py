#!/usr/bin/python3
"""What an animated page costs: CPU per second of animation, frames shown, and the web
process's memory after a long run, for the launcher beside a bare WebKitGTK window and
Chromium (the aim: the launcher's whole tree at most 1.0 x the bare window's).

The page spins one 80-pixel box forever (a CSS animation, or requestAnimationFrame with
--animation raf) on the start page's colour. Each subject is shown on the end-to-end
suite's private Xvfb + openbox desktop, one at a time, the subjects taking turns run
after run (interleaved) so that the machine's noise falls on all of them alike:

- the launcher, once for each --binary LABEL=PATH (old and new builds side by side);
- bare: bench/bare_window, a GTK 3 window holding a WebKitGTK view and nothing else;
- chromium: Chromium in --app mode on the same page, when it is installed.

From the page's first paint and SETTLE seconds more, a window of --seconds is measured:
- CPU of the whole process tree, and of each process in it by role (ui: the program's
  own process; web: WebKit's web process or Chromium's renderer; network; gpu; other),
  in % of one core (clock ticks of /proc/PID/stat per second);
- the X server's CPU over the same window: what drawing into the window costs the
  display (the only subject on the desktop is the one measured);
- what reached the screen, from the X Damage extension on the window: frames a second
  (bursts of damage at least 4 ms apart) and pixels a second. A program that repaints
  only the box pushes about 80 x 80 pixels a frame; one that repaints its whole window
  pushes the window's area;
- the threads of the program's own process that used the most CPU (first run).

With --soak SECONDS, each subject is then run that long once more, all of them at once so
that a 10-minute soak takes 10 minutes, and its web process's memory (PSS and RSS) is read
every 10 seconds; the table gives the first reading, the last and the least and most. The
WebKit subjects' web processes then share their libraries, which lowers each one's PSS.
Threads of one name are added up in the thread list (WebKit's allocator scavenger thread
carries its process's name).

    /usr/bin/python3 bench/animation_bench.py --binary new=build-release/qvzmenu \\
        --binary old=../anim-old/build-release/qvzmenu --bare build-release/bench/bare_window \\
        [--runs 5] [--seconds 60] [--soak 600] [--animation css|raf] [--music tone.ogg]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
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
from Xlib import X, display as xdisplay  # noqa: E402
from Xlib.ext import damage  # noqa: E402

BOX = 80
BOX_COLOUR = "#f0c020"
PAGE_HEAD = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Animation bench</title>
<style>html,body{{margin:0;height:100%;background:#1e8c5a;color:#fff;font-family:sans-serif}}
#box{{position:absolute;left:50%;top:40px;width:{BOX}px;height:{BOX}px;margin-left:-{BOX // 2}px;
background:{BOX_COLOUR}}}
"""
PAGES = {
    "css": PAGE_HEAD + """#box{animation:spin 2s linear infinite}
@keyframes spin{to{transform:rotate(360deg)}}
</style></head><body><div id="box"></div></body></html>
""",
    "raf": PAGE_HEAD + """</style></head><body><div id="box"></div>
<script>
const box = document.getElementById('box');
function step(now) {
  box.style.transform = 'rotate(' + (now / 2000 * 360) % 360 + 'deg)';
  requestAnimationFrame(step);
}
requestAnimationFrame(step);
</script></body></html>
""",
}
# After the first paint, the web engine finishes its own start-up (and Chromium its
# first-run work) for a few seconds; the window starts after that.
SETTLE_SECONDS = 5.0
# Damage events closer together than this belong to one frame.
FRAME_GAP_MS = 4
SOAK_READING_SECONDS = 10.0
TICKS = os.sysconf("SC_CLK_TCK")


# --- processes -------------------------------------------------------------------------

def stat_fields(path):
    return Path(path).read_text().rsplit(")", 1)[1].split()


def process_ticks(pid):
    fields = stat_fields(f"/proc/{pid}/stat")
    return int(fields[11]) + int(fields[12])


def role(pid, root):
    """What a process of the tree is, by its name and arguments."""
    if pid == root:
        return "ui"
    try:
        comm = Path(f"/proc/{pid}/comm").read_text().strip()
        # Chromium rewrites its processes' titles, arguments and all, into one string.
        argv = Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return "other"
    if comm.startswith("WebKitWebProces") or b"--type=renderer" in argv:
        return "web"
    if comm.startswith("WebKitNetworkPr") or b"--utility-sub-type=network.mojom.NetworkService" in argv:
        return "network"
    if comm.startswith("WebKitGPUProces") or b"--type=gpu-process" in argv:
        return "gpu"
    return "other"


def tree_ticks(root):
    """{pid: (role, ticks so far)} for the tree under root."""
    ticks = {}
    for pid in machine.descendants(root):
        try:
            ticks[pid] = (role(pid, root), process_ticks(pid))
        except OSError:
            pass
    return ticks


def thread_ticks(pid):
    """{thread name: ticks so far} of one process; threads of one name are added up."""
    ticks = {}
    try:
        threads = list(Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return ticks
    for thread in threads:
        try:
            name = (thread / "comm").read_text().strip()
            fields = stat_fields(thread / "stat")
        except OSError:
            continue
        ticks[name] = ticks.get(name, 0) + int(fields[11]) + int(fields[12])
    return ticks


def memory_mb(pid):
    """(PSS, RSS) of one process in MB, or None once it has gone."""
    try:
        values = {}
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            key = line.split(":")[0]
            if key in ("Pss", "Rss"):
                values[key] = int(line.split()[1]) / 1024.0
        return values["Pss"], values["Rss"]
    except (OSError, KeyError):
        return None


def web_process(root):
    """The web process of the tree (Chromium: its largest renderer)."""
    found = [(memory_mb(pid) or (0, 0), pid) for pid in machine.descendants(root) if role(pid, root) == "web"]
    return max(found)[1] if found else None


# --- the screen ------------------------------------------------------------------------

class DamageCounter:
    """Counts what a window pushes to the X server, from a connection of its own."""

    def __init__(self, display_name, window_id):
        self.display = xdisplay.Display(display_name)
        if not self.display.has_extension("DAMAGE"):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.display.damage_query_version()
        self.window = self.display.create_resource_object("window", window_id)
        self.damage = self.window.damage_create(damage.DamageReportRawRectangles)
        self.display.sync()
        self.events = 0
        self.pixels = 0
        self.frames = 0
        self._last_ms = None
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            if not self.display.pending_events():
                self._stop.wait(0.002)
                continue
            event = self.display.next_event()
            if event.type != self.display.extension_event.DamageNotify:
                continue
            self.events += 1
            self.pixels += event.area.width * event.area.height
            if self._last_ms is None or event.timestamp - self._last_ms >= FRAME_GAP_MS:
                self.frames += 1
            self._last_ms = event.timestamp

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join()
        try:
            self.display.damage_destroy(self.damage)
            self.display.close()
        except Exception:
            pass


# --- subjects ---------------------------------------------------------------------------

def with_page(subject_class, page_of):
    """A subject of bench.py that shows the animated page in place of the still one."""

    class Animated(subject_class):
        def prepare(self, run):
            folder, argv, accept, fixed_ms = super().prepare(run)
            page_of(self, folder).write_text(self.page)
            return folder, argv, accept, fixed_ms

    Animated.__name__ = subject_class.__name__
    return Animated


Launcher = with_page(bench.Launcher, lambda subject, folder: folder / "qvz.htm")
Bare = with_page(bench.Bare, lambda subject, folder: subject.work / "bare.htm")
Chromium = with_page(bench.Chromium, lambda subject, folder: subject.work / "chromium.htm")


class Session:
    """One subject's program on screen, with its page painted."""

    def __init__(self, subject, run):
        self.subject = subject
        self.folder, argv, accept_main, _fixed = subject.prepare(run)
        subject.screen.drain()
        self.process = subprocess.Popen(argv, cwd=subject.work, env=subject.env(run), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            pids = lambda: set(machine.descendants(self.process.pid))  # noqa: E731
            deadline = time.monotonic() + 60
            _at, self.client, title = subject.screen.wait_map(pids, deadline)
            if not accept_main(self.client, title):
                _at, self.client, _title = subject.screen.wait_map(pids, deadline, accept_main)
            subject.screen.wait_colour(self.client, bench.PAGE_COLOUR, time.monotonic() + 30)
        except BaseException:
            self.stop()
            raise

    @property
    def pid(self):
        return self.process.pid

    def stop(self):
        harness.stop_group(self.process)
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def measure(subject, run, seconds, x_server_pid, threads=False):
    session = Session(subject, run)
    try:
        time.sleep(SETTLE_SECONDS)  # the engine's own start-up work, see SETTLE_SECONDS
        counter = DamageCounter(subject.desktop.env["DISPLAY"], session.client.id).start()
        before, x_before, at = tree_ticks(session.pid), process_ticks(x_server_pid), time.monotonic()
        threads_before = thread_ticks(session.pid) if threads else {}
        time.sleep(seconds)  # the measurement window, not a wait for a condition
        after, x_after, now = tree_ticks(session.pid), process_ticks(x_server_pid), time.monotonic()
        threads_after = thread_ticks(session.pid) if threads else {}
        counter.stop()
        elapsed = now - at
        per_second = lambda ticks: 100.0 * ticks / TICKS / elapsed  # noqa: E731  % of one core
        roles = {}
        for pid, (kind, ticks) in after.items():
            roles[kind] = roles.get(kind, 0.0) + per_second(ticks - before.get(pid, (kind, 0))[1])
        web = web_process(session.pid)
        figures = {
            "tree": sum(roles.values()),
            **{f"role:{kind}": value for kind, value in roles.items()},
            "xserver": per_second(x_after - x_before),
            "frames": counter.frames / elapsed,
            "damage_events": counter.events / elapsed,
            "kpixels": counter.pixels / elapsed / 1000.0,
            "web_pss": (memory_mb(web) or (None, None))[0] if web else None,
        }
        if threads:
            figures["threads"] = {name: per_second(ticks - threads_before.get(name, 0))
                                  for name, ticks in threads_after.items()}
        return figures
    finally:
        session.stop()


def soak(subjects, seconds):
    """All subjects at once for `seconds`; their web processes' memory every 10 s."""
    sessions, readings, cpu = {}, {}, {}
    try:
        for subject in subjects:
            sessions[subject.name] = Session(subject, "soak")
            readings[subject.name] = []
        start = {name: machine.tree_cpu_seconds(session.pid) for name, session in sessions.items()}
        began = time.monotonic()
        end = began + seconds
        while True:
            for name, session in sessions.items():
                web = web_process(session.pid)
                reading = memory_mb(web) if web else None
                if reading:
                    readings[name].append((time.monotonic() - began, *reading))
            if time.monotonic() >= end:
                break
            time.sleep(min(SOAK_READING_SECONDS, max(0.0, end - time.monotonic())))  # the reading interval
        for name, session in sessions.items():
            cpu[name] = 100.0 * (machine.tree_cpu_seconds(session.pid) - start[name]) / (time.monotonic() - began)
    finally:
        for session in sessions.values():
            session.stop()
    return readings, cpu


# --- figures ------------------------------------------------------------------------------

LABELS = [
    ("tree", "CPU of the whole process tree", " %"),
    ("role:ui", "  of which the program's own process", " %"),
    ("role:web", "  of which the web process (renderer)", " %"),
    ("role:network", "  of which the network process", " %"),
    ("role:gpu", "  of which the GPU process", " %"),
    ("role:other", "  of which other processes", " %"),
    ("xserver", "CPU of the X server meanwhile", " %"),
    ("frames", "frames reaching the screen", " /s"),
    ("kpixels", "pixels reaching the screen", " k/s"),
    ("damage_events", "drawing requests reaching the screen (damage events)", " /s"),
    ("web_pss", "web process memory (PSS) at the window's end", " MB"),
]


def report(figures, runs, seconds, load_before, reference):
    names = list(figures)
    lines = [f"Median (min–max) over {runs} interleaved runs of {seconds:g} s of animation each, "
             f"from {SETTLE_SECONDS:g} s after the page's first paint; CPU in % of one core. "
             f"Load average before the run: {load_before:.2f} ({os.cpu_count()} cores), "
             f"after: {machine.load_average():.2f}.", ""]
    ratios = [name for name in names if name not in ("bare", "chromium")]
    lines.append("| figure | " + " | ".join(names) + " | "
                 + " | ".join(f"{name} / bare" for name in ratios) + " |")
    lines.append("|---|" + "---|" * (len(names) + len(ratios)))
    for key, label, unit in LABELS:
        stats = {name: [run.get(key) for run in figures[name]] for name in names}
        if not any(value is not None for values in stats.values() for value in values):
            continue
        cells = [machine.spread(stats[name], unit, 1 if key not in ("kpixels",) else 0) for name in names]
        ratio_cells = []
        for name in ratios:
            mine = [v for v in stats[name] if v is not None]
            theirs = [v for v in stats.get(reference, []) if v is not None]
            ratio_cells.append(f"{statistics.median(mine) / statistics.median(theirs):.2f}"
                               if mine and theirs and statistics.median(theirs) else "—")
        lines.append(f"| {label} | " + " | ".join(cells) + " | " + " | ".join(ratio_cells) + " |")
    return "\n".join(lines)


def thread_report(figures):
    lines = []
    for name, runs in figures.items():
        threads = runs[0].get("threads") if runs else None
        if not threads:
            continue
        top = sorted(threads.items(), key=lambda item: -item[1])[:6]
        lines.append(f"{name}, threads of the program's own process (first run): "
                     + ", ".join(f"{thread} {value:.1f} %" for thread, value in top if value > 0))
    return "\n".join(lines)


def soak_report(readings, cpu, seconds):
    lines = [f"Soak: every subject at once for {seconds:g} s; web process memory read every "
             f"{SOAK_READING_SECONDS:g} s. Load average at the end: {machine.load_average():.2f}.", "",
             "| subject | PSS first | PSS last | PSS least–most | RSS last | tree CPU over the soak |",
             "|---|---|---|---|---|---|"]
    for name, series in readings.items():
        if not series:
            lines.append(f"| {name} | — | — | — | — | {cpu.get(name, 0):.1f} % |")
            continue
        pss = [reading[1] for reading in series]
        lines.append(f"| {name} | {pss[0]:.0f} MB | {pss[-1]:.0f} MB | {min(pss):.0f}–{max(pss):.0f} MB "
                     f"| {series[-1][2]:.0f} MB | {cpu.get(name, 0):.1f} % |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", action="append", default=[], metavar="LABEL=PATH",
                        help="a launcher to measure, named in the table (repeat to compare)")
    parser.add_argument("--bare", required=True, help="bench/bare_window of the build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=60.0, help="length of each measured window")
    parser.add_argument("--soak", type=float, default=0.0, help="seconds of the memory run (0: none)")
    parser.add_argument("--animation", choices=sorted(PAGES), default="css")
    parser.add_argument("--music", help="a sound file: the launcher is also measured with it looping")
    parser.add_argument("--no-chromium", action="store_true")
    options = parser.parse_args()
    load_before = float(os.environ.get("QVZ_BENCH_LOAD_BEFORE") or machine.load_average())
    warning = machine.busy(load_before)
    if warning:
        print(warning, flush=True)
    binaries = machine.binaries_to_measure(options.binary)

    work = Path(tempfile.mkdtemp(prefix="qvz-animation-"))
    session = desktop_module.Desktop().start()
    try:
        sound.SoundServer(session).start()
        screen = bench.Screen(session.env["DISPLAY"])
        x_server = next(process.pid for name, process in session._processes if name == "Xvfb")
        subjects = []
        for label, binary in binaries.items():
            subjects.append(Launcher(session, screen, work, binary=str(binary), label=label or "qvzmenu"))
            if options.music:
                music = Path(options.music).resolve()
                subjects.append(Launcher(session, screen, work, binary=str(binary),
                                         settings=f"music=1\nmusicfile={music.name}\n",
                                         extra_files={music.name: str(music)},
                                         label=f"{label or 'qvzmenu'}+music"))
        subjects.append(Bare(session, screen, work, binary=os.path.abspath(options.bare)))
        chromium = None if options.no_chromium else shutil.which("chromium")
        if chromium:
            subjects.append(Chromium(session, screen, work, binary=chromium))
        for subject in subjects:
            subject.page = PAGES[options.animation]
        figures = {subject.name: [] for subject in subjects}
        for run in range(options.runs):
            for subject in subjects:
                figures[subject.name].append(measure(subject, run, options.seconds, x_server, threads=(run == 0)))
                values = figures[subject.name][-1]
                print(f"run {run + 1} {subject.name}: tree {values['tree']:.1f} %, ui {values.get('role:ui', 0):.1f} %, "
                      f"web {values.get('role:web', 0):.1f} %, X {values['xserver']:.1f} %, "
                      f"{values['frames']:.1f} frames/s, {values['kpixels']:.0f} kpixels/s", flush=True)
        soak_text = None
        if options.soak > 0:
            readings, cpu = soak(subjects, options.soak)
            soak_text = soak_report(readings, cpu, options.soak)
    finally:
        session.stop()
        shutil.rmtree(work, ignore_errors=True)

    print()
    print(f"Animated page ({options.animation}): one {BOX}-pixel box spinning")
    print()
    print(report(figures, options.runs, options.seconds, load_before, "bare"))
    print()
    print(thread_report(figures))
    if soak_text:
        print()
        print(soak_text)


if __name__ == "__main__":
    main()
