#!/usr/bin/env bash
# Cross-builds the launcher and the checker for 64-bit ARM Linux (aarch64) into
# ./build-arm64 (or the folder given as $1): build-arm64/qvzmenu, which a
# medium carries as qvzmenu-arm64, and build-arm64/qvzmenu-check.
#
# Installs what it needs first: Debian's cross compiler and the arm64
# development packages of GTK 3, GStreamer's core and libjpeg-turbo, installed
# beside the native ones. Those of WebKitGTK and of GStreamer's base plug-ins
# cannot be installed for arm64 beside the native ones on Debian 12 (asking
# apt for libgstreamer-plugins-base1.0-dev:arm64 removes the native one); the
# program only compiles against their headers, which are the same for every
# machine, so the native packages' serve (cmake/CrossRuntimeHeaders.cmake).
# The tests of the native build check what the result needs at load time and
# run it under emulation.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-arm64}
shift || true

packages=(
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu pkg-config
  libgtk-3-dev:arm64 libx11-dev:arm64 libgstreamer1.0-dev:arm64 libjpeg62-turbo-dev:arm64
  libwebkit2gtk-4.1-dev libgstreamer-plugins-base1.0-dev
)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
  apt-get update -qq
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # The arm64 packages must be the very versions of their native twins: update first.
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" >/dev/null
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/aarch64-linux-gnu.cmake" \
  -DQVZ_WERROR=ON -DQVZ_BUILD_TESTS=OFF "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" --target qvzmenu qvzmenu-check
