#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: unit, fuzz and
# end-to-end. Ends with CTest's summary line. The launcher is also cross-built
# for 64-bit ARM (build-arm64/), which e2e.arm64 runs under emulation.
#
# Each end-to-end module is a CTest test with its own private desktop, so two
# run side by side, one per core. Three at a time finish no sooner on two cores,
# and starve the synthesiser the MIDI music test listens to.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/build-arm64.sh" "$root/build-arm64"
cd "$root/build"
ctest --output-on-failure -j2
