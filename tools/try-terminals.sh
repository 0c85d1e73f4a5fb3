#!/usr/bin/env bash
# A manual try of the keyboard in real terminals; not part of CI. First records what kitty
# sends for each key with numino's flags pushed (kitty-keys.txt), then runs numino in kitty
# and in xterm under Xvfb, types with xdotool through XTEST (the X server takes the keys as
# from a keyboard, with presses, auto-repeat and releases) and takes a screenshot after
# each step; then runs it in a private tmux server, typing with send-keys and saving
# capture-pane text. A pseudo-terminal stands in for the printer; what it receives goes
# to a file. Look at the screenshots afterwards; nothing here decides pass or fail.
#
#   tools/try-terminals.sh [build-dir] [out-dir]    (defaults: build, /tmp/numino-terminals)
#
# Needs Xvfb, xdotool, xdpyinfo, xterm, kitty, tmux, imagemagick (import) and python3.
# TRY_DISPLAY picks the X display (default :98; one already running is used as it is),
# TRY_STEP the wait after each step in seconds (default 0.7). kitty draws with software
# GL here (LIBGL_ALWAYS_SOFTWARE=1).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
numino=$(realpath "${1:-$root/build}/numino")
out=${2:-/tmp/numino-terminals}
step_wait=${TRY_STEP:-0.7}
export DISPLAY=${TRY_DISPLAY:-:98}
tmux_server=numino-try

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.printer "$out"/*.txt "$out"/*.ansi "$out"/*.order "$out"/*.log

started=()  # the processes this script started, ended by their id on the way out
finish() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  tmux -L "$tmux_server" kill-server 2>/dev/null || true
}
trap finish EXIT

if ! xdpyinfo >/dev/null 2>&1; then
  Xvfb "$DISPLAY" -screen 0 1280x800x24 >"$out/xvfb.log" 2>&1 &
  started+=($!)
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

# A pseudo-terminal as printer: the harness's trick, kept open so the device stays.
# Sets printer_path; the bytes go to $1.
start_printer() {
  local log=$1
  rm -f "$log.path"
  python3 - "$log" <<'EOF' &
import os, pty, sys
master, slave = pty.openpty()
with open(sys.argv[1] + ".path", "w") as f:
    f.write(os.ttyname(slave))
with open(sys.argv[1], "wb") as log:
    while True:
        data = os.read(master, 4096)
        if not data:
            break
        log.write(data)
        log.flush()
EOF
  started+=($!)
  for _ in $(seq 50); do [ -s "$log.path" ] && break; sleep 0.1; done
  printer_path=$(cat "$log.path")
}

# The command run in each terminal: numino, then its exit status, then cat -v showing the
# keys typed afterwards as the terminal now sends them (legacy again, if the program gave
# the keyboard back).
inner_command() {
  printf 'NUMINO_PRINTER=%q %q; echo; echo "numino exit status $?; keys typed now:"; exec cat -v' \
    "$printer_path" "$numino"
}

# Starts a terminal window ($1 its instance name, then the command) and focuses it.
open_window() {
  local name=$1
  shift
  "$@" >"$out/$name.log" 2>&1 &
  started+=($!)
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --classname "^$name\$" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no $name window" >&2; exit 1; }
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 1.5  # the program's start: the title screen
}

# One step: xdotool commands (none: just a look), then a screenshot named after the step.
shot=0
step() {
  local name=$1
  shift
  if [ $# -gt 0 ]; then xdotool "$@"; fi
  sleep "$step_wait"
  shot=$((shot + 1))
  import -window root -crop 800x500+0+0 "$out/$(printf '%s-%02d-%s' "$term" "$shot" "$name").png"
  echo "  $term $shot $name"
}

# Nb, Home, Ins, a, Ins, Home, Del, End, Backspace at the printer question: only N is left,
# so printing is off.
edit_printer_answer() {
  step typed type Nb
  step home-insert-a key Home Insert type a
  step overwrite-home-del key Insert Home Delete
  step end-backspace key End BackSpace
}

# ---------------------------------------------------------------- kitty

# Writes each read of standard input to the file $1 until q is pressed, with numino's
# flags pushed (27: disambiguate, event types, every key as an escape code, with text).
read -r -d '' key_recorder <<'PY' || true
import os, select, sys, termios, time, tty
log = open(sys.argv[1], "w")
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, b"\x1b[?u\x1b[c\x1b[>27u recording\r\n")
try:
    end = time.time() + 60
    while time.time() < end:
        if select.select([0], [], [], 0.2)[0]:
            data = os.read(0, 1024)
            log.write(repr(data) + "\n")
            log.flush()
            if data.startswith(b"\x1b[113"):
                break
finally:
    os.write(1, b"\x1b[<u")
    termios.tcsetattr(0, termios.TCSADRAIN, saved)
PY

# What kitty sends for each key: the byte forms the kitty end-to-end test types.
record_kitty_keys() {
  local log=$out/kitty-keys.txt k
  open_window numino-try-keys env LIBGL_ALWAYS_SOFTWARE=1 kitty --class numino-try-keys \
    -o initial_window_width=80c -o initial_window_height=25c python3 -c "$key_recorder" "$log"
  for k in shift ctrl alt Caps_Lock Caps_Lock Num_Lock Num_Lock a shift+y Return F1 F2 F3 F5 F6 \
    Home End Delete Insert BackSpace KP_Home KP_Delete ctrl+Num_Lock Num_Lock ctrl+Print Pause \
    ctrl+Pause ctrl+Scroll_Lock ctrl+c ctrl+p ctrl+s shift+F1 ctrl+F2 alt+F3; do
    echo "$k" >>"$out/kitty-keys.order"
    xdotool key "$k"
    sleep 0.3
  done
  xdotool keydown F1 sleep 1 keyup F1 sleep 0.3 key q
  sleep 0.5
  kill "${started[-1]}" 2>/dev/null || true
  echo "kitty's bytes: $log, for the keys in $out/kitty-keys.order, then F1 held"
}

try_kitty() {
  term=kitty shot=0
  echo "kitty: $(kitty --version)"
  start_printer "$out/kitty.printer"
  open_window numino-try-kitty env LIBGL_ALWAYS_SOFTWARE=1 kitty --class numino-try-kitty \
    -o initial_window_width=80c -o initial_window_height=25c -o remember_window_size=no \
    -o enable_audio_bell=no sh -c "$(inner_command)"
  step title
  step shift-alone key shift
  step ctrl-alt-caps-num-alone key ctrl alt Caps_Lock Caps_Lock
  step any-key key a
  edit_printer_answer
  step menu key Return
  step f1-held keydown F1 sleep 1.2 keyup F1
  step ctrl-numlock-then-f3 key ctrl+Num_Lock sleep 0.3 key F3 shift alt
  step letter-ends-pause key x
  step ctrl-prtsc-then-f2 key ctrl+Print sleep 0.3 key F2
  step ctrl-prtsc-off-then-f4 key ctrl+Print sleep 0.3 key F4
  step shift-ctrl-alt-f1 key shift+F1 ctrl+F2 alt+F3
  step pause-key-then-f4 key Pause sleep 0.3 key F4
  step letter-ends-pause key z
  step ctrl-s-then-f1 key ctrl+s sleep 0.3 key F1
  step letter-ends-pause key y
  step f6 key F6
  step keys-after-the-end key a F1 Return
  kill "${started[-1]}" 2>/dev/null || true
}

# ---------------------------------------------------------------- xterm

try_xterm() {
  term=xterm shot=0
  echo "xterm: $(xterm -version)"
  start_printer "$out/xterm.printer"
  open_window numino-try-xterm xterm -name numino-try-xterm -geometry 80x25 -fa Mono -fs 9 \
    -e sh -c "$(inner_command)"
  step title
  step shift-alone key shift
  step any-key key a
  edit_printer_answer
  step menu key Return
  step f1-f4 key F1 F2 F3 F4
  step f5 key F5
  step f1-held keydown F1 sleep 1.2 keyup F1
  step ctrl-p-then-f1 key ctrl+p sleep 0.3 key F1
  step ctrl-p-off-then-f2 key ctrl+p sleep 0.3 key F2
  step ctrl-s-then-f3 key ctrl+s sleep 0.3 key F3
  step letter-ends-pause key x
  step shift-ctrl-alt-f1 key shift+F1 ctrl+F2 alt+F3
  step f6 key F6
  step keys-after-the-end key a F1 Return
  kill "${started[-1]}" 2>/dev/null || true
}

# ---------------------------------------------------------------- tmux

# One tmux step: send-keys arguments, then the pane's text and cursor.
tmux_step() {
  local name=$1
  shift
  if [ $# -gt 0 ]; then tmux -L "$tmux_server" send-keys "$@"; fi
  sleep "$step_wait"
  shot=$((shot + 1))
  local file
  file="$out/$(printf 'tmux-%02d-%s' "$shot" "$name").txt"
  tmux -L "$tmux_server" capture-pane -p >"$file"
  tmux -L "$tmux_server" capture-pane -p -e >"${file%.txt}.ansi"  # with the colours
  echo "cursor $(tmux -L "$tmux_server" display -p '#{cursor_x},#{cursor_y}')" >>"$file"
  echo "  tmux $shot $name"
}

try_tmux() {
  shot=0
  echo "tmux: $(tmux -V)"
  start_printer "$out/tmux.printer"
  tmux -L "$tmux_server" -f /dev/null new-session -d -x 80 -y 25 "$(inner_command)"
  sleep 1
  tmux_step title
  tmux_step any-key a
  tmux_step typed N b
  tmux_step home-insert-a Home IC a
  tmux_step overwrite-home-del IC Home DC
  tmux_step end-backspace End BSpace
  tmux_step menu Enter
  tmux_step f1-f4 F1 F2 F3 F4
  tmux_step f5 F5
  tmux_step ctrl-p-then-f1 C-p F1
  tmux_step ctrl-p-off-then-f2 C-p F2
  tmux_step ctrl-s-then-f3 C-s F3
  tmux_step letter-ends-pause x
  tmux_step shift-ctrl-alt-f1 S-F1 C-F2 M-F3
  tmux_step f6 F6
  tmux_step keys-after-the-end a F1 Enter
  tmux -L "$tmux_server" kill-server
}

record_kitty_keys
try_kitty
try_xterm
try_tmux

for printer in "$out"/*.printer; do
  echo "== $(basename "$printer")"
  od -c "$printer" | head -20
done
echo "screenshots and pane captures: $out"
