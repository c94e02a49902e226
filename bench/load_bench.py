#!/usr/bin/env python3
"""Start-up of two builds of the launcher side by side, to see what a change of linking costs.

Runs both builds on the same private desktop, interleaved run by run so that the machine's
noise falls on both alike, and prints the medians (with ranges) of:
- exec → splash mapped, the splash shown without an effect (UseSplash=1, Effect=0);
- exec → main window mapped less the one-second pause, and exec → page painted, without
  a splash.
Usage: load_bench.py BEFORE_BINARY AFTER_BINARY [RUNS]
"""

import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import bench
import harness

SPLASH = "UseSplash=1\nEffect=0\n"


def exec_to_splash_ms(subject, run):
    """Only the first map counts: the splash, before the pause."""
    folder, argv, _, _ = subject.prepare(run)
    subject.screen.drain()
    start = time.monotonic()
    process = subprocess.Popen(argv, cwd=subject.work, env=subject.env(run), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        mapped, _, _ = subject.screen.wait_map(lambda: set(bench.descendants(process.pid)), start + 30)
        return {"exec_to_splash_ms": (mapped - start) * 1000}
    finally:
        harness.stop_group(process)
        shutil.rmtree(folder, ignore_errors=True)


ROWS = [
    ("exec_to_splash_ms", "exec → splash mapped (Effect 0)"),
    ("exec_to_main_map_ms", bench.LABELS["exec_to_main_map_ms"][0]),
    ("exec_to_painted_ms", bench.LABELS["exec_to_painted_ms"][0]),
]


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    runs = int(argv[3]) if len(argv) == 4 else 7
    builds = {"before": str(Path(argv[1]).resolve()), "after": str(Path(argv[2]).resolve())}
    work = Path(tempfile.mkdtemp(prefix="qvz-load-bench-"))
    desktop = bench.desktop_module.Desktop().start()
    figures = {name: [] for name in builds}
    try:
        screen = bench.Screen(desktop.env["DISPLAY"])
        for run in range(runs):
            for name, binary in builds.items():
                with_splash = bench.Launcher(desktop, screen, work, binary=binary, settings=SPLASH, label=name)
                plain = bench.Launcher(desktop, screen, work, binary=binary, label=name)
                figures[name].append({**exec_to_splash_ms(with_splash, run), **plain.measure(run)})
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{'':48} {'before':>26} {'after':>26}")
    for key, label in ROWS:
        cells = [bench.fmt(bench.summary([run.get(key) for run in figures[name]]), " ms") for name in builds]
        print(f"{label:48} {cells[0]:>26} {cells[1]:>26}")
    print(f"({runs} runs each, medians with min–max)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
