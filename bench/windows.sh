#!/usr/bin/env bash
# The Windows edition's benchmarks under wine (start-up, idle CPU, key-to-frame), beside a
# Windows console hello world built the same way, in one run; prints the rows kept in
# bench/README.md. Builds with tools/build-windows.sh; runs on an Xvfb display of its own
# and in a wine prefix of its own (build/windows/wine-bench).
#   bench/windows.sh [--smoke]    (--smoke: a few runs and presses, to see that it works)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure-packages.sh
ensure_packages wine wine64 xvfb
bash tools/build-windows.sh >/dev/null

counts=()
[[ ${1:-} == --smoke ]] && counts=(--runs 2 --presses 5 --idle-seconds 2)
prefix=$PWD/build/windows/wine-bench
bash tests/windows/in_wine.sh "$prefix" --prefix-only
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -nolisten tcp -screen 0 1280x1024x24 2>/dev/null &
xvfb=$!
# The display's number, as Xvfb writes it once it listens.
read -r -u "$display_fd" display
export DISPLAY=:$display
finish() {
  wineserver -k || true
  kill "$xvfb" 2>/dev/null || true
}
trap finish EXIT
python3 bench/windows_bench.py --driver build/windows/tests/numino_console_driver.exe \
  --numino build/windows/numino.exe --hello build/windows/windows/numino_windows_hello.exe \
  "${counts[@]}"
