"""The start page is on screen soon after the window, with or without background music.

Music starts while the main window is created, before the page loads; the page must
still reach the screen in the window's first moments, also when the machine is busy and
two menus start at once.
"""

import pytest

import accessibility
from harness import wait_until
from screenshots import close_to

PAGE_BACKGROUND = (0x2a, 0x6e, 0x3c)
TITLE = "Painted page"
LATEST_WINDOW = 15.0
# From the page being in the accessibility tree to its pixels on screen: a
# busy machine takes a few seconds; the fault this guards against took 25 s and more.
LATEST_PAINT = 10.0
STARTS = 6

PAGE = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{TITLE}</title>
<style>html, body {{ margin: 0; height: 100%; background: rgb{PAGE_BACKGROUND}; }}</style></head>
<body><h1>{TITLE}</h1></body></html>
"""


def write_menu(menu, music):
    menu.write_page_menu(PAGE, "Paint", tone="loop.wav" if music else None)


def wait_painted(app, desktop, path):
    window = app.wait_window(LATEST_WINDOW)
    app.wait_accessible(accessibility.HEADING, TITLE, LATEST_WINDOW)
    geometry = window.geometry()

    def painted():
        # Two menus open at the same place; the one looked at comes to the front,
        # each time, since the other may appear over it after the first request.
        window.activate()
        image = desktop.screenshot(path, window)
        return close_to(image.pixel(geometry.width // 2, geometry.height // 2), PAGE_BACKGROUND)
    wait_until(painted, LATEST_PAINT, "the start page's pixels in the window once the page is loaded",
               abort=app.exit_reason)
    app.close_and_expect_clean_exit(window)


@pytest.mark.parametrize("music", [False, True], ids=["silent", "music"])
def test_page_is_painted_at_every_start(sound_server, menu, desktop, work_folder, music):
    write_menu(menu, music)
    for start in range(STARTS):
        wait_painted(menu.start(), desktop, work_folder / f"start-{start}.png")


def test_page_is_painted_when_two_menus_start_at_once(sound_server, menu, desktop, work_folder):
    write_menu(menu, music=True)
    for start in range(STARTS // 2):
        apps = [menu.start(), menu.start()]
        for index, app in enumerate(apps):
            wait_painted(app, desktop, work_folder / f"pair-{start}-{index}.png")


# A script that computes, and a CSS animation whose end the script waits for: the
# colour the animation ends on and the heading the script writes show that both ran.
PRIMES_BELOW = 10000
PRIMES_SUM = 5736396
ANIMATED_PAGE = f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Animated page</title>
<style>
html, body {{ margin: 0; height: 100%; }}
@keyframes arrive {{ from {{ background: rgb(200, 30, 30); }} to {{ background: rgb{PAGE_BACKGROUND}; }} }}
body {{ background: rgb(200, 30, 30); animation: arrive 0.4s linear forwards; }}
</style></head>
<body><h1 id="result">Waiting</h1>
<script>
function primesSum(below) {{
  let sum = 0;
  for (let n = 2; n < below; n++) {{
    let prime = true;
    for (let d = 2; d * d <= n; d++) if (n % d === 0) {{ prime = false; break; }}
    if (prime) sum += n;
  }}
  return sum;
}}
document.body.addEventListener("animationend", () => {{
  document.getElementById("result").textContent = "Animated " + primesSum({PRIMES_BELOW});
}});
</script></body></html>
"""


def test_page_scripts_and_css_animations_run(menu, desktop, work_folder):
    menu.write("qvz.htm", ANIMATED_PAGE)
    menu.write("autorun.inf", "[form]\r\nCaption=Animated\r\n")
    app = menu.start()
    window = app.wait_window(LATEST_WINDOW)
    app.wait_accessible(accessibility.HEADING, f"Animated {PRIMES_SUM}", LATEST_WINDOW)
    geometry = window.geometry()

    def ended():
        image = desktop.screenshot(work_folder / "animated.png", window)
        return close_to(image.pixel(geometry.width // 2, geometry.height // 2), PAGE_BACKGROUND)
    wait_until(ended, LATEST_PAINT, "the animation's last colour in the window", abort=app.exit_reason)
    window.close()
    assert app.wait_exit(10.0) == 0, app.stderr_tail()


# What the web process draws and plays through its own renderer and media framework:
# a 2D canvas, a WebGL context and an audio element started by a click, each reported
# by the page.
MEDIA_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Media page</title></head>
<body><h1 id="result">Waiting</h1><button id="play">Play</button>
<canvas id="flat" width="40" height="40"></canvas><canvas id="gl" width="40" height="40"></canvas>
<audio id="tune" src="tune.wav" loop></audio>
<script>
const flat = document.getElementById("flat").getContext("2d");
flat.fillStyle = "rgb(10, 200, 120)";
flat.fillRect(0, 0, 40, 40);
const canvas = flat.getImageData(20, 20, 1, 1).data[1] === 200 ? "canvas" : "no canvas";
const webgl = document.getElementById("gl").getContext("webgl") ? "webgl" : "no webgl";
const report = text => { document.getElementById("result").textContent = `Media ${canvas} ${webgl} ${text}`; };
const tune = document.getElementById("tune");
tune.addEventListener("playing", () => report("playing"));
document.getElementById("play").addEventListener("click", () => tune.play().catch(error => report(error.name)));
report("ready");
</script></body></html>
"""


def test_page_canvas_webgl_and_audio_element_work(sound_server, menu, desktop, work_folder):
    import sound
    menu.write("qvz.htm", MEDIA_PAGE)
    sound.make_tone(menu.path, "tune.wav")
    menu.write("autorun.inf", "[form]\r\nCaption=Media\r\n")
    recording = sound_server.record(work_folder / "heard.wav")
    app = menu.start()
    window = app.wait_window(LATEST_WINDOW)
    application = app.accessible(LATEST_WINDOW)

    def reported():
        heading = accessibility.find(application, role=accessibility.HEADING,
                                     predicate=lambda node: accessibility.name_of(node).startswith("Media"))
        return heading and accessibility.name_of(heading)
    assert wait_until(reported, LATEST_WINDOW, "the page's report", abort=app.exit_reason) == \
        "Media canvas webgl ready"
    button = app.wait_accessible(accessibility.PUSH_BUTTON, "Play", LATEST_WINDOW)
    box = wait_until(lambda: (lambda e: e if e and e[2] > 0 else None)(accessibility.extents(button)),
                     LATEST_WINDOW, "the place of the Play button", abort=app.exit_reason)
    desktop.x.run(["xdotool", "mousemove", str(int(box[0] + box[2] / 2)), str(int(box[1] + box[3] / 2)),
                   "click", "1"], check=True)
    assert wait_until(lambda: reported() != "Media canvas webgl ready" and reported(), LATEST_WINDOW,
                      "the audio element to start", abort=app.exit_reason) == "Media canvas webgl playing"
    wait_until(lambda: recording.signal().has_sound(), LATEST_PAINT, "the audio element heard",
               abort=app.exit_reason)
    recording.stop()
    app.close_and_expect_clean_exit(window)
