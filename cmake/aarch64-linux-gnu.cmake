# Cross-building for 64-bit ARM Linux on a Debian x86-64 machine:
#
#   cmake -S . -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
#
# Debian's cross compiler (g++-aarch64-linux-gnu) and the arm64 development
# packages installed beside the native ones (dpkg --add-architecture arm64)
# share one file system: headers of another machine lie in
# /usr/include/aarch64-linux-gnu, its libraries in /usr/lib/aarch64-linux-gnu,
# and the compiler searches both before /usr/include. scripts/build-arm64.sh
# installs them and builds.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# pkg-config reading the arm64 .pc files (/usr/lib/aarch64-linux-gnu/pkgconfig).
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for aarch64")

# Programs run at build time are this machine's; libraries and headers are
# looked up in the multiarch folders above, never in the x86-64 ones.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

