#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit, fuzz and
# end-to-end. Ends with CTest's summary line.
#
# Each end-to-end module is a CTest test with its own private desktop, so two
# run side by side, one per core. Three at a time finish no sooner on two cores,
# and starve the synthesiser the MIDI music test listens to.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure -j2
