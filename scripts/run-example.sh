#!/usr/bin/env bash
# Installs what is needed, builds the launcher alone (not the tests), lays the
# example menu out in a temporary folder beside a copy of it (the menu is read
# from the launcher's own folder) and starts it. It opens a window, so it needs
# a desktop session, or any X or Wayland display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'MESSAGE'
run-example.sh: no display to open the menu on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it from a terminal of your desktop session, or, on a machine without one,
give it a virtual display and look at it through VNC or a screenshot, e.g.:
    apt-get install -y xvfb openbox && Xvfb :5 -screen 0 1280x800x24 & sleep 1
    DISPLAY=:5 openbox & DISPLAY=:5 bash scripts/run-example.sh
MESSAGE
    exit 1
fi
bash "$root/scripts/install-deps.sh"
build=$root/build
cmake -S "$root" -B "$build" -G Ninja -DQVZ_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target qvzmenu
menu=$(mktemp -d /tmp/qvzmenu-example.XXXXXX)
cp -r "$root/examples/menu/." "$menu/"
cp "$root/build/qvzmenu" "$menu/qvzmenu"
echo "Example menu laid out in $menu"
exec sh "$menu/autorun.sh"
