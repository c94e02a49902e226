#!/usr/bin/python3
"""How promptly music stops and comes back when the Sound box is unticked and ticked.

Runs the real program on the end-to-end suite's private desktop and sound server with the
looping test tone, clicks the Sound box through the accessibility bus, and finds in what
the null sink's monitor recorded when the sound stopped and when it came back. The
recording's clock is only known to within a few hundred milliseconds of the clicks (the
recorder connects a little after it is started), so the figure is the silence heard less
the time between the two clicks: the delay of the resume less that of the pause. A sink
that held audio past a pause would make it negative by as much; compare binaries in one run.
Beside it, each click's own delay as the sound server sees it: from the click to
the server holding the program's stream corked (pause) and running again (resume), read
with pactl every few milliseconds, so it is exact to within one pactl call (about 10 ms).

    QVZMENU_BINARY=build/qvzmenu /usr/bin/python3 bench/pause_resume.py [runs] [binary ...]
"""

import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

import accessibility  # noqa: E402
import desktop as desktop_module  # noqa: E402
import harness  # noqa: E402
import sound  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import machine  # noqa: E402

CAPTION = "QVZ pause bench"


def corked(server, pid):
    """Whether the sound server holds the stream of process `pid` corked; None while that
    process has no stream, or more than one (the server's own keep-alive stream is another)."""
    listed = subprocess.run(["pactl", "list", "sink-inputs"], env=server.env, capture_output=True, text=True,
                            timeout=10).stdout
    states = []
    for block in listed.split("Sink Input #")[1:]:
        if f'application.process.id = "{pid}"' in block:
            states += [line.split(":", 1)[1].strip() == "yes" for line in block.splitlines()
                       if line.strip().startswith("Corked:")]
    return states[0] if len(states) == 1 else None


def click_until_corked(box, server, pid, wanted):
    """Clicks the box; milliseconds until the server holds the program's stream corked (or
    running, with wanted False)."""
    clicked = time.monotonic()
    accessibility.click(box)
    harness.wait_until(lambda: corked(server, pid) is wanted, 10.0,
                       "the stream " + ("corked" if wanted else "running"), interval=0.005)
    return (time.monotonic() - clicked) * 1000


def once(session, server, binary, folder):
    menu = harness.Menu(folder=folder / "menu", binary=binary, workdir=folder / "cwd", logs=folder / "logs",
                        env=session.child_env(folder / "home"), desktop=session)
    sound.make_tone(menu.path, "tone.ogg")
    menu.write("autorun.inf", f"[form]\nCaption={CAPTION}\nmusic=1\nmusicfile=tone.ogg\n")
    recording = server.record(folder / "heard.wav")
    app = menu.start()
    try:
        app.wait_window(20.0, title=CAPTION)
        box = app.wait_accessible(accessibility.CHECK_BOX, "Sound", 20.0)
        harness.wait_until(lambda: "showing" in accessibility.states(box), 20.0, "the Sound box")
        harness.wait_until(lambda: recording.signal().first_sound() is not None, 10.0, "sound")
        first = recording.signal().first_sound()
        # Somewhere inside the track, away from a loop point.
        harness.wait_until(lambda: recording.seconds() >= first + 2.45, 10.0, "recording")
        paused_at = recording.moment()
        pause_delay = click_until_corked(box, server, app.pid, True)
        harness.wait_until(lambda: recording.seconds() >= paused_at + 1.5, 10.0, "recording")
        resumed_at = recording.moment()
        resume_delay = click_until_corked(box, server, app.pid, False)
        harness.wait_until(lambda: recording.seconds() >= resumed_at + 1.0, 10.0, "recording")
        heard = recording.stop()
        silences = heard.silences(first + 0.5, None, 0.3)
        if len(silences) != 1:
            return None
        stopped, back = silences[0]
        return ((back - stopped) - (resumed_at - paused_at)) * 1000, (back - stopped) * 1000, pause_delay, resume_delay
    finally:
        recording.stop()
        menu.stop_all()


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    binaries = [Path(b).resolve() for b in sys.argv[2:]] or [Path("build/qvzmenu").resolve()]
    warning = machine.busy()
    if warning:
        print(warning, flush=True)
    session = desktop_module.Desktop()
    session.start()
    try:
        server = sound.SoundServer(session).start()
        root = session.root / "bench"
        figures = {binary: ([], [], [], []) for binary in binaries}
        for run in range(runs):
            for number, binary in enumerate(binaries):
                result = once(session, server, binary, root / f"{run}-{number}")
                print(binary, result, flush=True)
                if result:
                    for column, value in zip(figures[binary], result):
                        column.append(round(value, 1))
        print()
        print("| binary | silence heard less time between clicks | silence heard | click to corked "
              "| click to running |")
        print("|---|---|---|---|---|")
        for binary, columns in figures.items():
            print(f"| {binary} | " + " | ".join(machine.spread(column, ' ms') for column in columns) + " |")
    finally:
        session.stop()
        shutil.rmtree(session.root, ignore_errors=True)


if __name__ == "__main__":
    main()
