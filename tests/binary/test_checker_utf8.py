"""qvzmenu-check's report is UTF-8 whatever bytes the menu's names and settings hold: --json parses as JSON,
and the text a terminal shows decodes.

JSON is UTF-8, while a menu written on Windows names its files and writes its
settings in Windows-1252. The output is parsed from its raw bytes, as another
tool reading it would, so bytes that are not UTF-8 fail the parse.
"""

import json
import os
import subprocess
from pathlib import Path

import pytest


def checker() -> Path:
    binary = os.environ.get("QVZMENU_CHECK_BINARY")
    path = Path(binary) if binary else Path(__file__).resolve().parents[2] / "build" / "qvzmenu-check"
    if not path.exists():
        pytest.fail(f"qvzmenu-check is not built at {path}; set QVZMENU_CHECK_BINARY")
    return path


# Each menu: its files (names and contents as bytes), and texts that the
# report must hold, decoded.
MENUS = [
    pytest.param({b"autorun.inf": b"[form]\nscin=WinXP\n", b"qvz.htm": b'<a href="caf\xe9.pdf">x</a>', b"caf\xe9.pdf": b""},
                 ["caf\u00e9.pdf -> handed to the desktop"], id="windows-1252-link-name"),
    pytest.param({b"autorun.inf": b"[form]\nscin=WinXP\n", b"qvz.htm": b'<a href="r\xe9sum\xe9.pdf">x</a>'},
                 ["'r\u00e9sum\u00e9.pdf': the target 'r\u00e9sum\u00e9.pdf' is not there"], id="windows-1252-missing-target"),
    pytest.param({b"autorun.inf": b"[form]\nscin=WinXP\nCaption=Caf\xe9 \x80\n", b"qvz.htm": b""},
                 ["-> title 'Caf\u00e9 \u20ac'", "read as Windows-1252: 'Caf\u00e9 \u20ac'"], id="windows-1252-caption"),
    pytest.param({b"autorun.inf": "[form]\nscin=WinXP\nCaption=Caf\u00e9\n".encode(), b"qvz.htm": '<a href="\u00fcber.pdf">x</a>'.encode(),
                  "\u00fcber.pdf".encode(): b""},
                 ["-> title 'Caf\u00e9'", "\u00fcber.pdf -> handed to the desktop"], id="utf-8-stays-as-it-is"),
    pytest.param({b"autorun.inf": b"[form]\nscin=WinXP\n", b"qvz.htm": b'<a href="a\xc3.pdf">x</a> <a href="b\xe2\x82.pdf">y</a>'},
                 ["'a\u00c3.pdf': the target", "'b\u00e2\u201a.pdf': the target"], id="cut-utf-8-sequences"),
]


def run_checker(folder, files, *options):
    """Writes `files` into `folder` byte for byte and runs the checker on it."""
    for name, content in files.items():
        with open(os.path.join(bytes(folder), name), "wb") as file:
            file.write(content)
    return subprocess.run([str(checker()), *options, folder], capture_output=True, timeout=30)


@pytest.mark.parametrize("files, texts", MENUS)
def test_json_is_utf8(tmp_path, files, texts):
    result = run_checker(tmp_path, files, "--json")
    report = json.loads(result.stdout)
    assert report["exitStatus"] == result.returncode
    everything = "\n".join(report["actions"] + [finding["text"] for finding in report["findings"]])
    for text in texts:
        assert text in everything, everything


@pytest.mark.parametrize("files, texts", MENUS)
def test_text_is_utf8(tmp_path, files, texts):
    report = run_checker(tmp_path, files).stdout.decode("utf-8")
    for text in texts:
        assert text in report, report
