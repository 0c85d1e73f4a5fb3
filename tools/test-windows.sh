#!/usr/bin/env bash
# The Windows edition's tests, under wine: installs what they need (wine, Xvfb,
# libfaketime, the print scheduler), builds the Linux pieces they compare with (the
# terminal edition's screens, the private print scheduler, the Linux program), builds
# numino.exe and its tests (tools/build-windows.sh), runs them (ctest --preset windows),
# then its benchmarks briefly, so that a broken one is found when it breaks.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build python3 wine wine64 xvfb faketime libfaketime cups-daemon cups-client
          libcups2-dev g++
          libgtest-dev libgmock-dev libvterm-dev pkg-config)
source tools/ensure-packages.sh
ensure_packages "${packages[@]}"

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs" --target numino numino_terminal_screens numino_spooler_fixture
bash tools/build-windows.sh >/dev/null
ctest --preset windows -j 4
bash bench/windows.sh --smoke
