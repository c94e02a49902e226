#!/usr/bin/python3
"""Times the hand-over from the splash to the main window on the private end-to-end desktop
(Xvfb, openbox, no compositing manager), quiet and with a busy loop on each of two cores.

For each run the splash's area of the screen is grabbed every few milliseconds while the
X server's map and unmap events are recorded (tests/e2e/handover.py), and the figures are
taken from the moment the main window is mapped:

  splash unmap: when the splash's window left the screen (negative: before the window came);
  page whole:   the first grab that shows the page alone where the splash was (also from
                the program's start);
  bare grabs:   grabs between the whole splash and the whole page that show anything but
                the splash and the page (the desktop, an undrawn page).

Events are placed between grabs exactly, but timed by the grab they follow, so the
figures are as fine as the grabs: about 20 ms apart on a quiet machine, 60 ms or more on
a busy one.

Usage: QVZMENU_BINARY=build/qvzmenu /usr/bin/python3 bench/hand_over_bench.py [runs]
Prints each run and the medians. Never run by ctest.
"""

import os
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))

import desktop as desktop_module  # noqa: E402
import handover  # noqa: E402
import harness  # noqa: E402
import test_hand_over as rows  # noqa: E402


def one_run(session, binary, folder, load):
    menu = harness.Menu(folder=folder / "menu", binary=binary, workdir=folder / "cwd",
                        logs=folder / "logs", env=session.child_env(folder / "home"), desktop=session)
    try:
        rows.write_menu(menu)
        with handover.BusyLoops(load):
            _app, recording = rows.record_hand_over(menu, session)
    finally:
        menu.stop_all()
    mapped = recording.first("map", "window")
    unmapped = recording.first("unmap", "splash")
    kinds = [rows.kind_of(recording, grab) for grab in recording.grabs]
    first = kinds.index("splash") if "splash" in kinds else 0
    page = kinds.index("page", first)
    bare = sum(1 for kind in kinds[first:page] if kind not in ("splash", "splash-and-page"))
    return {
        "splash unmap": (unmapped.at - mapped.at) * 1000,
        "page whole": (recording.grabs[page].at - mapped.at) * 1000,
        "from start": (recording.grabs[page].at - recording.started) * 1000,
        "bare grabs": bare,
        "grabs": len(recording.grabs),
    }


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    binary = Path(os.environ["QVZMENU_BINARY"]).resolve()
    subprocess.run(["convert", "-version"], check=True, capture_output=True)
    session = desktop_module.Desktop()
    session.start()
    try:
        handover.set_desktop_colour(session.display, rows.DESKTOP_COLOUR)
        for load in (0, 2):
            label = "quiet" if load == 0 else "two busy cores"
            results = []
            for run in range(runs):
                figures = one_run(session, binary, session.root / f"run-{load}-{run}", load)
                results.append(figures)
                print(f"{label}, run {run + 1}: splash unmap {figures['splash unmap']:+.0f} ms, "
                      f"page whole {figures['page whole']:+.0f} ms ({figures['from start']:.0f} ms from the "
                      f"start), bare grabs {figures['bare grabs']} of {figures['grabs']}", flush=True)
            print(f"{label}, median of {runs}: splash unmap "
                  f"{statistics.median(r['splash unmap'] for r in results):+.0f} ms, page whole "
                  f"{statistics.median(r['page whole'] for r in results):+.0f} ms ("
                  f"{statistics.median(r['from start'] for r in results):.0f} ms from the start), runs with bare grabs "
                  f"{sum(1 for r in results if r['bare grabs'])}", flush=True)
    finally:
        session.stop()


if __name__ == "__main__":
    main()
