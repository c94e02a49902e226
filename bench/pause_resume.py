#!/usr/bin/python3
"""How promptly music stops and comes back when the Sound box is unticked and ticked.

Runs the real program on the end-to-end suite's private desktop and sound server with the
looping test tone, clicks the Sound box through the accessibility bus, and finds in what
the null sink's monitor recorded when the sound stopped and when it came back. The
recording's clock is only known to within a few hundred milliseconds of the clicks (the
recorder connects a little after it is started), so the figure is the silence heard less
the time between the two clicks: the delay of the resume less that of the pause. A sink
that held audio past a pause would make it negative by as much; compare binaries in one run.

    QVZMENU_BINARY=build/qvzmenu /usr/bin/python3 bench/pause_resume.py [runs] [binary ...]
"""

import shutil
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

import accessibility  # noqa: E402
import desktop as desktop_module  # noqa: E402
import harness  # noqa: E402
import sound  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import machine  # noqa: E402

CAPTION = "QVZ pause bench"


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
        accessibility.click(box)
        harness.wait_until(lambda: recording.seconds() >= paused_at + 1.5, 10.0, "recording")
        resumed_at = recording.moment()
        accessibility.click(box)
        harness.wait_until(lambda: recording.seconds() >= resumed_at + 1.0, 10.0, "recording")
        heard = recording.stop()
        silences = heard.silences(first + 0.5, None, 0.3)
        if len(silences) != 1:
            return None
        stopped, back = silences[0]
        return ((back - stopped) - (resumed_at - paused_at)) * 1000, (back - stopped) * 1000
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
        figures = {binary: ([], []) for binary in binaries}
        for run in range(runs):
            for number, binary in enumerate(binaries):
                result = once(session, server, binary, root / f"{run}-{number}")
                print(binary, result, flush=True)
                if result:
                    figures[binary][0].append(round(result[0], 1))
                    figures[binary][1].append(round(result[1], 1))
        print()
        print("| binary | silence heard less time between clicks | silence heard |")
        print("|---|---|---|")
        for binary, (pauses, resumes) in figures.items():
            print(f"| {binary} | {machine.spread(pauses, ' ms')} | {machine.spread(resumes, ' ms')} |")
    finally:
        session.stop()
        shutil.rmtree(session.root, ignore_errors=True)


if __name__ == "__main__":
    main()
