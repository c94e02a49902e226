#!/usr/bin/env python3
"""What WebKit's sandbox costs: the probe, the start-up and the memory, with and without it.

- probe: `qvzmenu --version` runs the same probe the launcher runs before its first web
  process; its time with the probe, less its time with the probe skipped
  (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, which the probe honours without running
  bwrap), is the probe's cost. In the launcher the probe overlaps the opening of WebKit,
  inside the one-second start-up pause.
- start-up and memory: the launcher on a private desktop, as bench.py measures it, run by run
  with the sandbox on (where the probe passes) and off (the same variable), interleaved.

Usage: sandbox_bench.py --binary BUILD/qvzmenu [--runs N]. Prints a table; asserts nothing.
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
sys.path.insert(0, str(HERE))

import bench  # noqa: E402
import desktop as desktop_module  # noqa: E402
import machine  # noqa: E402

OPT_OUT = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"


class Launcher(bench.Launcher):
    def __init__(self, *args, sandbox, **kwargs):
        super().__init__(*args, label="sandbox on" if sandbox else "sandbox off", **kwargs)
        self.sandbox = sandbox

    def env(self, run):
        env = super().env(run)
        if not self.sandbox:
            env[OPT_OUT] = "1"
        return env


def version_ms(binary, env, runs):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        done = subprocess.run([binary, "--version"], env=env, capture_output=True, text=True, check=True)
        times.append((time.monotonic() - start) * 1000)
    return times, done.stdout.strip().splitlines()[-1]


def line(label, values, unit):
    return f"{label:<48} {statistics.median(values):8.1f}{unit} ({min(values):.1f}–{max(values):.1f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    warning = machine.busy()
    if warning:
        print(warning, file=sys.stderr)

    with_probe, verdict = version_ms(binary, dict(os.environ), 4 * options.runs)
    without_probe, _ = version_ms(binary, {**os.environ, OPT_OUT: "1"}, 4 * options.runs)
    print(verdict)
    print(line("qvzmenu --version with the probe", with_probe, " ms"))
    print(line("qvzmenu --version without it", without_probe, " ms"))
    print(f"{'probe cost (difference of the medians)':<48} "
          f"{statistics.median(with_probe) - statistics.median(without_probe):8.1f} ms")
    if "off" in verdict:
        print("The sandbox is off here; start-up is not compared.")
        return

    work = Path(tempfile.mkdtemp(prefix="qvz-sandbox-bench-"))
    desktop = desktop_module.Desktop().start()
    try:
        screen = bench.Screen(desktop.env["DISPLAY"])
        subjects = [Launcher(desktop, screen, work, binary=binary, sandbox=True),
                    Launcher(desktop, screen, work, binary=binary, sandbox=False)]
        figures = {subject.name: [] for subject in subjects}
        for run in range(options.runs):
            for subject in subjects:
                figures[subject.name].append(subject.measure(run))
    finally:
        desktop.stop()
        shutil.rmtree(work, ignore_errors=True)

    for key, (label, unit) in [("exec_to_main_map_ms", ("exec → main window mapped, less the pause", " ms")),
                               ("exec_to_painted_ms", ("exec → page painted", " ms")),
                               ("pss_mb", ("memory of the process tree (PSS)", " MB")),
                               ("uss_mb", ("memory no other process shares (USS)", " MB"))]:
        for name, runs in figures.items():
            values = [run[key] for run in runs if run.get(key) is not None]
            if values:
                print(line(f"{label}, {name}", values, unit))


if __name__ == "__main__":
    main()
