#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit, fuzz and
# end-to-end. Ends with CTest's summary line.
#
# Each end-to-end module is a CTest test with its own private desktop, so two
# run side by side, one per core. More at once only queue for the same two
# cores, and the tests that listen to the music or watch the splash's frames
# would be measuring the machine's load rather than the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure -j2
