#!/usr/bin/env bash
# Builds the browser edition: installs what it needs (Debian packages), builds the
# page with emscripten and prints the path of the single self-contained page, which
# is all a user needs to keep, as the last line.
#   tools/build-web.sh [BUILD_FOLDER]    (build/web unless given; the tests give their own)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-$PWD/build/web}

packages=(cmake ninja-build python3 emscripten console-setup-linux)
source tools/ensure-packages.sh
ensure_packages "${packages[@]}"

# emscripten's JavaScript optimiser needs Debian's node modules (acorn).
export NODE_PATH=/usr/share/nodejs
cmake --preset web -B "$build" >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >&2
echo "$build/page/numino.html"
