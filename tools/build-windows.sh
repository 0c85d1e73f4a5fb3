#!/usr/bin/env bash
# Builds the Windows console edition: installs what it needs (Debian's mingw-w64 with
# posix threads, and what the zip and the tests are made with), cross-builds numino.exe
# (statically linked: no DLL beside it), its zip and its tests, and prints the path of
# numino.exe as the last line. `ctest --preset windows` then runs the tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest groff-base python3)
source tools/ensure-packages.sh
ensure_packages "${packages[@]}"

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >&2
echo "$PWD/build/windows/numino.exe"
