#!/usr/bin/env python3
"""What the benchmarks need to know about the machine and the processes they measure.

- `busy()`: whether the machine was already busy before a run, from the one-minute load
  average against the number of cores. A benchmark's subject, the X server, the window
  manager, the sound server and the sampler that watches them need about one core between
  them; when the load is above half the cores, other work already holds about a core on
  average, the bench's processes queue for the CPU, and its times and idle figures stretch
  (idle CPU with music read 1.6 % on a quiet machine and 3.3 % on a busy one).
- `tree_cpu_seconds()`, `tree_wakeups()`: CPU time and voluntary context switches of a
  process and all its descendants, over every thread. A thread that blocks and is woken
  again counts one voluntary switch, so their rate is the tree's wake-ups per second.
- `spread()`: a figure as its median with the smallest and largest value beside it.

Run as a script, it prints a warning when the machine is busy and exits 0 either way.
"""

import os
import statistics
import sys
import time
from pathlib import Path

# Load per core above which the machine counts as busy (see above).
BUSY_LOAD_PER_CORE = 0.5


def binaries_to_measure(given):
    """The binaries a bench compares, by label, from its repeated `--binary
    LABEL=PATH` options; without any, $QVZMENU_BINARY (or build/qvzmenu) alone."""
    binaries = {}
    for option in given:
        label, _, path = option.partition("=")
        binaries[label] = Path(path).resolve()
    if not binaries:
        binaries[""] = Path(os.environ.get("QVZMENU_BINARY", "build/qvzmenu")).resolve()
    return binaries


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


def busy_threshold():
    return BUSY_LOAD_PER_CORE * (os.cpu_count() or 1)


def busy(load=None):
    """A warning text when the machine is busy (now, or at the given load), else None."""
    load = load_average() if load is None else load
    threshold = busy_threshold()
    if load <= threshold:
        return None
    return (f"WARNING: the machine is busy (load average {load:.2f} over the last minute, above "
            f"{threshold:.2f} = {BUSY_LOAD_PER_CORE} x {os.cpu_count()} cores); timings and idle figures "
            "will be higher than on a quiet machine.")


def descendants(pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    tree, stack = [], [pid]
    while stack:
        current = stack.pop()
        tree.append(current)
        stack.extend(children.get(current, []))
    return tree


def tree_cpu_seconds(pid):
    ticks = 0
    for member in descendants(pid):
        try:
            fields = Path(f"/proc/{member}/stat").read_text().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks / os.sysconf("SC_CLK_TCK")


def tree_wakeups(pid):
    """Voluntary context switches so far, per thread of the tree: {(pid, tid): count}."""
    counts = {}
    for member in descendants(pid):
        try:
            threads = list(Path(f"/proc/{member}/task").iterdir())
        except OSError:
            continue
        for thread in threads:
            try:
                for line in (thread / "status").read_text().splitlines():
                    if line.startswith("voluntary_ctxt_switches:"):
                        counts[(member, int(thread.name))] = int(line.split()[1])
            except OSError:
                pass
    return counts


def wakeups_between(before, after):
    """Wake-ups from one reading of tree_wakeups() to a later one. A thread that ended in
    between takes its count with it and is left out; a new one counts from its start."""
    return sum(count - before.get(key, 0) for key, count in after.items())


def idle_windows(pid, windows=5, seconds=2.0):
    """CPU % of one core and wake-ups per second of the tree, over consecutive windows."""
    cpu, wakeups = [], []
    cpu_before, wake_before, at = tree_cpu_seconds(pid), tree_wakeups(pid), time.monotonic()
    for _ in range(windows):
        time.sleep(seconds)  # a measurement window, not a wait for a condition
        cpu_now, wake_now, now = tree_cpu_seconds(pid), tree_wakeups(pid), time.monotonic()
        cpu.append(100.0 * (cpu_now - cpu_before) / (now - at))
        wakeups.append(wakeups_between(wake_before, wake_now) / (now - at))
        cpu_before, wake_before, at = cpu_now, wake_now, now
    return cpu, wakeups


def spread(values, unit="", digits=1):
    """'median (min–max)' of the values, or '—' when there are none."""
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    f = f"{{:.{digits}f}}"
    return f"{f.format(statistics.median(values))}{unit} ({f.format(min(values))}–{f.format(max(values))})"


if __name__ == "__main__":
    warning = busy()
    print(warning or f"Load average {load_average():.2f}, at most {busy_threshold():.2f}: the machine is quiet enough.",
          file=sys.stderr if warning else sys.stdout)
