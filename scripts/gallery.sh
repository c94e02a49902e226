#!/bin/bash
# Makes the style gallery: one screenshot of the real program's window per
# frame style and one with the example theme, into docs/gallery/*.png.
# It borrows the end-to-end suite's private desktop (Xvfb, openbox, D-Bus), so
# nothing shows on the user's screen.
#
#   bash scripts/gallery.sh [path/to/qvzmenu]     (default: build/qvzmenu)
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/qvzmenu}
[ -x "$binary" ] || { echo "gallery: build the program first (bash scripts/build.sh build)" >&2; exit 1; }
exec /usr/bin/python3 - "$binary" <<'PYTHON'
import sys
from pathlib import Path

repository = Path.cwd()
sys.path.insert(0, str(repository / "tests" / "e2e"))
import desktop as desktop_module  # noqa: E402
import harness  # noqa: E402

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Gallery</title>
<style>body { font-family: sans-serif; margin: 24px 32px; color: #222; }
h1 { font-weight: normal; } a { color: #1c5fc4; }</style></head>
<body><h1>Welcome</h1><p>This disc holds the product, its manual and a few extras.</p>
<ul><li><a href="setup.exe">Install the product</a></li><li><a href="manual.pdf">Read the manual</a></li>
<li><a href="https://example.invalid/">Visit the home page</a></li></ul></body></html>"""

STYLES = ["DeepBlue", "MacOS", "WinXP", "Protein", "BlueGlass", "theme"]
out = repository / "docs" / "gallery"
out.mkdir(parents=True, exist_ok=True)
session = desktop_module.Desktop()
session.start()
try:
    for style in STYLES:
        work = session.root / "gallery" / style
        menu = harness.Menu(folder=work / "menu", binary=Path(sys.argv[1]).resolve(), workdir=work / "cwd",
                            logs=work / "logs", env=session.child_env(work / "home"), desktop=session)
        scin = style
        if style == "theme":
            menu.write("scin.sui", (repository / "examples" / "theme" / "scin.sui").read_bytes())
            scin = "FromThemeFile"
        menu.write("qvz.htm", PAGE)
        menu.write("autorun.inf", f"[form]\r\nCaption=Product disc ({style})\r\nscin={scin}\r\n"
                                  "size=Custorm\r\nsizeW=560\r\nsizeh=300\r\n")
        session.x.run(["xdotool", "mousemove", "0", "0"], check=True)
        app = menu.start()
        window = app.wait_window(15.0)
        target = out / f"{style}.png"

        # The page paints after the window maps: wait for its heading, then for
        # two screenshots alike.
        def steady(previous={"bytes": None}):
            picture = session.screenshot(target, window)
            data = target.read_bytes()
            same = data == previous["bytes"]
            previous["bytes"] = data
            heading = picture.crop(30, 50, 120, 40)
            return same and len(heading.colours()) > 2
        harness.wait_until(steady, 15.0, f"a steady {style} window", interval=0.5)
        window.close()
        app.wait_exit(10.0)
        menu.stop_all()
        print(f"gallery: {target.relative_to(repository)}")
finally:
    session.stop()
PYTHON
