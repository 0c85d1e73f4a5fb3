#!/usr/bin/env bash
# Makes the README's screenshots again: NUMINO in an 80x25 xterm (DejaVu Sans Mono, which has
# every glyph of the PC character set) under a private Xvfb, typed into with xdotool. The clock
# is frozen by libfaketime, so the picks are the same on every run.
#
#   tools/screenshots.sh [build-dir] [out-dir]      (defaults: build, docs/screenshots)
#
# SHOT_DISPLAY picks the X display (it must be free; by default Xvfb picks a free one).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
numino=$(realpath "${1:-$root/build}/numino")
shots=$(realpath -m "${2:-$root/docs/screenshots}")
x_display=${SHOT_DISPLAY:-}

source "$root/tools/ensure-packages.sh"
source "$root/tools/x-session.sh"
ensure_packages "${x_session_packages[@]}" xterm libfaketime

out=$(mktemp -d)
trap 'x_session_finish; rm -rf "$out"' EXIT
mkdir -p "$shots"
x_session_start

faketime_lib=$(dpkg -L libfaketime | grep -m1 '/libfaketime\.so\.1$')
cat >"$out/session.sh" <<EOF
export LD_PRELOAD=$faketime_lib FAKETIME='2026-12-22 12:00:00' FAKETIME_DONT_FAKE_MONOTONIC=1
$(printf '%q' "$numino")
unset LD_PRELOAD
exec sleep 600
EOF
# The window stays after the program has ended, to show what it leaves on the screen.
open_window xterm env LANG=C.UTF-8 xterm -geometry 80x25 -fa 'DejaVu Sans Mono' -fs 10 \
  -bg black -fg grey -e sh "$out/session.sh"

# A small PNG of the window: a palette of 64 colours keeps the text's smoothing.
save() {
  sleep 1
  shoot "$out/$1.png"
  convert "$out/$1.png" +dither -colors 64 -strip "$shots/$1.png"
  echo "$shots/$1.png: $(stat -c %s "$shots/$1.png") bytes"
}

save title
xdotool key a sleep 0.5 type n
xdotool key Return sleep 0.5 key F1 sleep 0.5 key F2 sleep 0.5 key F3 sleep 0.5 key F4
save menu
xdotool key F6
save farewell
