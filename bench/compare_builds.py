#!/usr/bin/env python3
"""Two or more builds of the launcher side by side, with the bare WebKitGTK window.

Interleaves the subjects run by run on the bench's private desktop and prints, per
build, the start-up figures of bench.py (median, min and max): the main window's map
less the pause, map → page painted, blank frames, exec → page painted, PSS and USS.
Usage: compare_builds.py [--runs N] --bare BUILD/bench/bare_window OLD/qvzmenu NEW/qvzmenu
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
sys.path.insert(0, str(HERE))

import bench  # noqa: E402
import desktop as desktop_module  # noqa: E402
import machine  # noqa: E402

KEYS = ["exec_to_main_map_ms", "map_to_painted_ms", "blank_frames", "exec_to_painted_ms", "pss_mb", "uss_mb"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--bare", required=True)
    parser.add_argument("binaries", nargs="+")
    options = parser.parse_args()
    warning = machine.busy()
    if warning:
        print(warning, file=sys.stderr)
    work = Path(tempfile.mkdtemp(prefix="qvz-compare-"))
    desktop = desktop_module.Desktop().start()
    try:
        screen = bench.Screen(desktop.env["DISPLAY"])
        subjects = [bench.Launcher(desktop, screen, work, binary=os.path.abspath(binary), label=f"build{number}")
                    for number, binary in enumerate(options.binaries, 1)]
        subjects.append(bench.Bare(desktop, screen, work, binary=os.path.abspath(options.bare)))
        figures = {subject.name: [] for subject in subjects}
        for run in range(options.runs):
            for subject in subjects:
                figures[subject.name].append(subject.measure(run))
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)
    for number, binary in enumerate(options.binaries, 1):
        print(f"build{number}: {binary}")
    for name, runs in figures.items():
        print(name)
        for key in KEYS:
            values = [run[key] for run in runs if key in run]
            if values:
                print(f"  {key:22} {statistics.median(values):8.1f} ({min(values):.1f}–{max(values):.1f})")


if __name__ == "__main__":
    main()
