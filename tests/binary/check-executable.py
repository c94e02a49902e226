#!/usr/bin/python3
"""Checks what the built executable asks of the machine it starts on.

A menu is carried on a disc to machines nobody here sees, so the executable may
only need what every GTK 3 desktop of 2022 and later already has:

    check-executable.py symbols EXECUTABLE   no versioned symbol above the floor
    check-executable.py needed EXECUTABLE    no shared library outside the allowlist

Both read the file with binutils (`objdump -T`, `readelf -d`) and print every
offender with the reason, then exit 1; they exit 0 when the executable is fine.
"""

import re
import subprocess
import sys

# The newest symbol version each runtime library may be asked for. Ubuntu 22.04 and
# RHEL 9 ship glibc 2.34 and the libstdc++ of GCC 11 (GLIBCXX 3.4.29, CXXABI 1.3.13);
# Debian 12 builds against glibc 2.36 and GCC 12, whose newer versions would make
# the dynamic loader refuse to start the program on those systems.
FLOOR = {
    "GLIBC": (2, 34),
    "GLIBCXX": (3, 4, 29),
    "CXXABI": (1, 3, 13),
}

# Shared libraries the executable may name in its NEEDED entries: GLib/GIO, GTK 3
# with GDK and the libraries GTK 3 itself needs on every distribution (ATK, X11),
# Cairo, Pango, gdk-pixbuf and the C and C++ runtimes with the dynamic loader (of
# x86-64 or of 64-bit ARM). libjpeg is linked statically and must never appear
# here: its soname differs between distributions. WebKitGTK
# (with JavaScriptCore and libsoup) and GStreamer are opened at run time, so that a
# machine without them still starts the menu and hears why; they must never appear
# here either.
ALLOWED_LIBRARIES = {
    "libglib-2.0.so.0", "libgobject-2.0.so.0", "libgio-2.0.so.0", "libgmodule-2.0.so.0",
    "libgtk-3.so.0", "libgdk-3.so.0", "libatk-1.0.so.0", "libX11.so.6",
    "libcairo.so.2", "libcairo-gobject.so.2",
    "libpango-1.0.so.0", "libpangocairo-1.0.so.0",
    "libgdk_pixbuf-2.0.so.0",
    "libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0",
    "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1",
    "libstdc++.so.6", "libgcc_s.so.1",
}

# One line of `objdump -T`: "... (GLIBC_2.34) __libc_start_main" for an imported symbol;
# hidden versions are printed without the parentheses.
_VERSIONED_SYMBOL = re.compile(r"\(?\b([A-Z]+)_([0-9][0-9.]*)\)?\s+(\S+)\s*$")
_NEEDED = re.compile(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]")


def _run(argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def versioned_symbols(objdump_output):
    """(library family, version tuple, symbol) for every versioned dynamic symbol."""
    found = []
    for line in objdump_output.splitlines():
        match = _VERSIONED_SYMBOL.search(line)
        if match:
            family, version, symbol = match.groups()
            found.append((family, tuple(int(part) for part in version.split(".") if part), symbol))
    return found


def symbols_above_floor(symbols):
    """Sentences naming each symbol whose version is newer than its family's floor."""
    problems = []
    for family, version, symbol in symbols:
        limit = FLOOR.get(family)
        if limit is not None and version > limit:
            problems.append(f"{symbol} needs {family}_{'.'.join(map(str, version))}, "
                            f"newer than the floor {family}_{'.'.join(map(str, limit))}")
    return sorted(set(problems))


def needed_libraries(readelf_output):
    return _NEEDED.findall(readelf_output)


def libraries_not_allowed(libraries):
    return [f"{name} is needed at load time but is not on every GTK 3 desktop"
            for name in libraries if name not in ALLOWED_LIBRARIES]


def check_symbols(executable):
    symbols = versioned_symbols(_run(["objdump", "-T", executable]))
    families = {family for family, _, _ in symbols}
    if "GLIBC" not in families:
        # A dynamically linked program always imports something from glibc; finding
        # nothing means the output was not understood, which must not pass quietly.
        return [f"no GLIBC symbol version found in `objdump -T {executable}`"]
    return symbols_above_floor(symbols)


def check_needed(executable):
    libraries = needed_libraries(_run(["readelf", "-d", "-W", executable]))
    if not libraries:
        return [f"no NEEDED entry found in `readelf -d {executable}`"]
    return libraries_not_allowed(libraries)


CHECKS = {"symbols": check_symbols, "needed": check_needed}


def main(argv):
    if len(argv) != 3 or argv[1] not in CHECKS:
        print(f"usage: {argv[0]} {{{'|'.join(CHECKS)}}} EXECUTABLE", file=sys.stderr)
        return 2
    problems = CHECKS[argv[1]](argv[2])
    for problem in problems:
        print(f"{argv[2]}: {problem}")
    if not problems:
        print(f"{argv[2]}: {argv[1]} check passed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
