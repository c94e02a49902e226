"""Programs linked from a page start on every medium, or an error box says why.

The menu sits on each medium as a visitor's machine mounts it (mounts.py): a FAT stick
and discs without Rock Ridge keep no execute bits, so the system refuses to start the
linked programs and the launcher starts them through their interpreter or the dynamic
loader; a Rock Ridge disc keeps the bits. Each linked program records the folder it
runs in under the test's own folder, which the test waits for.
"""

import os
import shutil
import subprocess

import pytest

import mounts
from harness import wait_until
from test_links import PAGE, TIMEOUT, Session

START_TITLE = "Programs"
MISSING_INTERPRETER = "/usr/bin/qvz-no-such-interpreter"
LOADER = "/lib64/ld-linux-x86-64.so.2"

# An ELF program that writes the folder it runs in to the file MARKER.
RECORDER_SOURCE = r"""
#include <stdio.h>
#include <unistd.h>
int main(void)
{
    char here[4096];
    FILE* record = fopen(MARKER, "w");
    if (!record)
        return 1;
    fprintf(record, "%s\n", getcwd(here, sizeof here) ? here : "?");
    return fclose(record) != 0;
}
"""

# Link text, file name (8.3, for the plain disc) and what the file holds; {marker} is
# where it records its folder.
PROGRAMS = [
    ("Script", "run.sh", "#!/bin/sh\npwd > '{marker}'\n"),
    # Saved on Windows: the system looks for "/bin/sh\r" and refuses; the comment
    # keeps the carriage return out of the file name.
    ("Windows script", "win.sh", "#!/bin/sh\r\npwd > '{marker}' #\r\n"),
    ("Program", "prog", None),
]


def missing_tools():
    if not shutil.which("cc"):
        return "no C compiler (scripts/install-deps.sh installs build-essential)"
    if not os.path.exists(LOADER):
        return f"no {LOADER} on this system"
    return mounts.missing()


def lay_out_programs(menu, markers):
    """The menu: a start page linking each program, a script whose interpreter is missing and
    a program for another kind of computer (the recorder, marked as made for SPARC)."""
    links = [(text, name) for text, name, _ in PROGRAMS] + [("Broken", "broken.sh"), ("Foreign", "foreign")]
    body = "".join(f'<p><a href="{name}">{text}</a></p>' for text, name in links)
    menu.write("qvz.htm", PAGE.format(title=START_TITLE, body=body))
    menu.write("autorun.inf", "[form]\nCaption=Programs\n")
    markers.mkdir()
    for _, name, script in PROGRAMS:
        marker = markers / name
        if script is None:
            source = menu.path.parent / "recorder.c"
            source.write_text(RECORDER_SOURCE)
            subprocess.run(["cc", "-O1", f'-DMARKER="{marker}"', "-o", str(menu.path / name), str(source)],
                           check=True, capture_output=True)
        else:
            menu.write(name, script.format(marker=marker))
        (menu.path / name).chmod(0o755)
    menu.write("broken.sh", f"#!{MISSING_INTERPRETER}\n").chmod(0o755)
    program = bytearray((menu.path / "prog").read_bytes())
    program[18:20] = (2).to_bytes(2, "little")  # e_machine: SPARC
    foreign = menu.path / "foreign"
    foreign.write_bytes(bytes(program))
    foreign.chmod(0o755)


def wait_ran(marker, app, folder):
    wait_until(lambda: marker.exists() and marker.read_text().strip(), TIMEOUT, f"{marker.name} to run",
               abort=app.exit_reason)
    assert marker.read_text().strip() == str(folder)


# Each medium, and a disc whose mount says every file may be executed.
MEDIA = {**{kind: (medium, {}) for kind, medium in mounts.MEDIA.items()},
         "iso-joliet-lying": (mounts.joliet_disc, {"enforced": False})}


@pytest.mark.parametrize("medium", MEDIA)
def test_linked_programs_start_on_every_medium(menu, desktop, work_folder, medium):
    reason = missing_tools()
    if reason:
        pytest.skip(reason)
    markers = work_folder / "ran"
    lay_out_programs(menu, markers)

    mount, options = MEDIA[medium]
    with mount(menu.path, work_folder / "medium", **options) as root:
        try:
            # Through the dynamic loader, as autorun.sh starts it where the medium keeps
            # no execute bits; the process stays the launcher's.
            session = Session(menu.start(argv=[LOADER, str(root / "qvzmenu")]), desktop)
            session.wait_page(START_TITLE)
            for text, name, _ in PROGRAMS:
                session.click(text)
                wait_ran(markers / name, session.app, root)
            session.click("Broken")
            session.app.wait_error_box(['Cannot start "broken.sh"', MISSING_INTERPRETER], TIMEOUT)
            session.app.click("OK", timeout=TIMEOUT)
            # Refused by the system whatever its execute bit, and by the dynamic loader
            # it names: the box says why instead of a silent start through /bin/sh.
            session.click("Foreign")
            session.app.wait_error_box(['Cannot start "foreign"', "another kind of computer (SPARC)"], TIMEOUT)
            assert session.app.running
        finally:
            menu.stop_all()


def test_a_program_on_a_noexec_medium_says_so(menu, desktop, work_folder):
    """The launcher itself cannot run from a noexec medium, so the menu's programs folder
    is the noexec mount here: the link shows the error box and runs nothing."""
    reason = mounts.missing()
    if reason:
        pytest.skip(reason)
    markers = work_folder / "ran"
    markers.mkdir()
    tools = work_folder / "tools"
    tools.mkdir()
    (tools / "setup.sh").write_text(f"#!/bin/sh\npwd > '{markers / 'setup.sh'}'\n")
    (tools / "setup.sh").chmod(0o755)
    menu.write("qvz.htm", PAGE.format(title=START_TITLE, body='<p><a href="tools/setup.sh">Setup</a></p>'))

    with mounts.noexec_view(tools, menu.path / "tools"):
        try:
            session = Session(menu.start(), desktop)
            session.wait_page(START_TITLE)
            session.click("Setup")
            session.app.wait_error_box(['Cannot start "setup.sh"', "mounted noexec"], TIMEOUT)
            assert not (markers / "setup.sh").exists() and session.app.running
        finally:
            menu.stop_all()
