#!/usr/bin/env bash
# A manual try of NUMINO in real terminal emulators; not part of CI. For each terminal it
#  1. records the bytes the terminal sends for each key of a list (TERM-keys.txt), after
#     asking the kitty keyboard question as NUMINO does and pushing NUMINO's flags where the
#     terminal answers it, and a screenshot of the whole screen afterwards (TERM-keys-screen.png:
#     a window that a key opened shows there);
#  2. runs NUMINO in it, types a whole session (title, the printer answer edited with the
#     editing keys, every function key, held F1, modified F-keys, the hot keys, F6, keys
#     after the end) and takes a screenshot after each step (TERM-NN-step.png). Printing is
#     on and a pseudo-terminal stands in for the printer: TERM-steps.txt says what each step
#     printed.
# Windows run under a private Xvfb and get keys through XTEST (xdotool key without a
# window), so the X server takes them as from a keyboard, with presses, auto-repeat and
# releases. foot, a Wayland terminal, runs under a private headless sway instead, typed into
# with wtype and photographed with grim (tools/wayland-session.sh). GNU screen and tmux run inside xterm; tmux is also driven with send-keys and
# capture-pane (tmux-NN-step.txt). Look at the files afterwards; nothing here decides pass
# or fail.
#
#   tools/try-terminals.sh [build-dir] [out-dir]    (defaults: build, /tmp/numino-terminals)
#
# TRY_TERMINALS picks terminals (default: all of the list below; only the packages of those
# picked are installed), TRY_DISPLAY the X display (it must be free; by default Xvfb picks a
# free one), TRY_STEP the wait after each step in seconds (default 0.7).
# kitty, alacritty and zutty draw with software GL here (LIBGL_ALWAYS_SOFTWARE=1). Each terminal
# starts with its own default settings (an empty HOME); xfce4-terminal's F1 Help shortcut
# is left on while the keys are recorded and turned off for the session, as its Preferences
# allow.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
numino=$(realpath "${1:-$root/build}/numino")
out=${2:-/tmp/numino-terminals}
step_wait=${TRY_STEP:-0.7}
x_display=${TRY_DISPLAY:-}
all_terminals=(xterm kitty rxvt-unicode st alacritty gnome-terminal xfce4-terminal sakura
               lxterminal konsole screen tmux xterm-default-size tmux-default-size
               mate-terminal terminator tilix mlterm qterminal terminology zutty pterm eterm foot)
read -r -a terminals <<<"${TRY_TERMINALS:-${all_terminals[*]}}"
tmux_server=numino-try-$$

source "$root/tools/ensure-packages.sh"
source "$root/tools/x-session.sh"
source "$root/tools/wayland-session.sh"
# The Debian packages each terminal of the list needs.
packages_of() {
  case $1 in
    st) echo stterm ;;
    screen | tmux) echo "xterm $1" ;;
    xterm-default-size) echo xterm ;;
    tmux-default-size) echo xterm tmux ;;
    gnome-terminal | tilix) echo "$1 dbus-daemon" ;;
    foot) echo "foot ${wl_session_packages[*]}" ;;
    *) echo "$1" ;;
  esac
}
wanted=()
for term in "${terminals[@]}"; do
  case " ${all_terminals[*]} " in
    *" $term "*) read -r -a term_packages <<<"$(packages_of "$term")"; wanted+=("${term_packages[@]}") ;;
    *) echo "unknown terminal: $term (known: ${all_terminals[*]})" >&2; exit 2 ;;
  esac
done
ensure_packages "${x_session_packages[@]}" python3 "${wanted[@]}"

mkdir -p "$out"
rm -rf "${out:?}"/*.png "$out"/*.printer "$out"/*.txt "$out"/*.ansi "$out"/*.log "$out"/*.sh \
  "${out:?}/home" "$out/screen"
# A fresh HOME: each terminal with its defaults, and nothing of the user's set-up.
export HOME=$out/home XDG_CONFIG_HOME=$out/home/.config
mkdir -p "$XDG_CONFIG_HOME/xfce4/terminal"
xfce4_settings=$XDG_CONFIG_HOME/xfce4/terminal/terminalrc
export SCREENDIR=$out/screen
mkdir -m 700 "$SCREENDIR"

finish() {
  x_session_finish
  tmux -L "$tmux_server" kill-server 2>/dev/null || true
}
trap finish EXIT

# A pseudo-terminal as printer, kept open so the device stays. Sets printer_path; the
# bytes go to $1.
start_printer() {
  local log=$1
  rm -f "$log.path"
  python3 - "$log" <<'EOF' &
import os, pty, sys
master, slave = pty.openpty()
os.chmod(os.ttyname(slave), 0o666)  # a Wayland terminal's program runs as another user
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
  x_started+=($!)
  local _
  for _ in $(seq 50); do [ -s "$log.path" ] && break; sleep 0.1; done
  printer_path=$(cat "$log.path")
}

# Starts terminal $1 running the shell script $2, in a window of 80x25 (tmux: a pane of 80x25);
# the two *-default-size ones in xterm's own default of 80x24 (tmux: a pane of 80x23), as a
# new user gets them.
launch() {
  local term=$1 script=$2 font='DejaVu Sans Mono'
  case $term in
    xterm) open_window "$term" xterm -geometry 80x25 -fa "$font" -fs 10 -e sh "$script" ;;
    kitty) open_window "$term" env LIBGL_ALWAYS_SOFTWARE=1 kitty -o initial_window_width=80c \
             -o initial_window_height=25c -o remember_window_size=no -o enable_audio_bell=no \
             sh "$script" ;;
    # urxvt draws the cursor in its foreground colour, black by default: unseen on black.
    rxvt-unicode) open_window "$term" urxvt -geometry 80x25 -fn "xft:$font:size=10" -cr white \
                    -e sh "$script" ;;
    st) open_window "$term" st -g 80x25 -f "$font:size=10" -e sh "$script" ;;
    alacritty) open_window "$term" env LIBGL_ALWAYS_SOFTWARE=1 alacritty \
                 -o window.dimensions.columns=80 -o window.dimensions.lines=25 -e sh "$script" ;;
    # GNOME Terminal's windows belong to a server started through a D-Bus session bus.
    gnome-terminal) open_window "$term" dbus-run-session -- gnome-terminal --wait --geometry=80x25 \
                      -- sh "$script" ;;
    xfce4-terminal) open_window "$term" xfce4-terminal --disable-server --geometry=80x25 \
                      -x sh "$script" ;;
    sakura) open_window "$term" sakura -c 80 -r 25 -x "sh $script" ;;
    lxterminal) open_window "$term" lxterminal --no-remote --geometry=80x25 -e sh "$script" ;;
    konsole) open_window "$term" konsole --nofork -p TerminalColumns=80 -p TerminalRows=25 \
               -e sh "$script" ;;
    screen) open_window "$term" xterm -geometry 80x25 -fa "$font" -fs 10 \
              -e screen -c /dev/null -S numino-try sh "$script" ;;
    tmux) open_window "$term" xterm -geometry 80x26 -fa "$font" -fs 10 \
            -e tmux -L "$tmux_server" -f /dev/null new-session sh "$script" ;;
    mate-terminal) open_window "$term" mate-terminal --disable-factory --geometry=80x25 \
                     -x sh "$script" ;;
    # Terminator takes no size in characters: its own default of 80x24.
    terminator) open_window "$term" terminator -u -x sh "$script" ;;
    tilix) open_window "$term" dbus-run-session -- tilix --geometry=80x25 -e "sh $script" ;;
    mlterm) open_window "$term" mlterm -g 80x25 -e sh "$script" ;;
    # QTerminal takes no size: its window is made large enough for 80 columns.
    qterminal) open_window "$term" qterminal -e "sh $script"
               xdotool windowsize "$window" 860 580
               sleep 1 ;;
    terminology) open_window "$term" terminology --geometry=80x25 -e "sh $script" ;;
    zutty) open_window "$term" env LIBGL_ALWAYS_SOFTWARE=1 zutty -geometry 80x25 -e sh "$script" ;;
    pterm) open_window "$term" pterm -geometry 80x25 -e sh "$script" ;;
    eterm) open_window "$term" Eterm -g 80x25 -e sh "$script" ;;
    # foot under the private sway, as its user: the files the script writes are handed over.
    foot) wl_give "$out/$term.pid" "$out/$term-keys.raw"
          wl_run foot -W 80x25 -o font="$font:size=10" sh "$script" >"$out/$term.log" 2>&1 &
          window_pid=$!
          x_started+=("$window_pid")
          sleep 2 ;;
    xterm-default-size) open_window "$term" xterm -fa "$font" -fs 10 -e sh "$script" ;;
    tmux-default-size) open_window "$term" xterm -fa "$font" -fs 10 \
                         -e tmux -L "$tmux_server" -f /dev/null new-session sh "$script" ;;
    *) echo "unknown terminal: $term" >&2; exit 2 ;;
  esac
}

# Ends the script in the terminal (the first line of each writes its process id), so the
# terminal closes its window as after any command; then the terminal itself, if still there.
# A multiplexer's session would outlive its window, so it ends too.
close_terminal() {
  local _
  kill "$(cat "$out/$1.pid")" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
  close_window
  case $1 in
    screen) screen -S numino-try -X quit >/dev/null 2>&1 || true ;;
    tmux*) tmux -L "$tmux_server" kill-server 2>/dev/null || true ;;
  esac
}

version_of() {
  case $1 in
    xterm | screen | tmux | *-default-size)
      dpkg-query -W -f='${Package} ${Version}\n' xterm "${1%-default-size}" | sort -u ;;
    rxvt-unicode | st) dpkg-query -W -f='${Package} ${Version}\n' "${1/st/stterm}" ;;
    *) dpkg-query -W -f='${Package} ${Version}\n' "$1" ;;
  esac
}

# Keys as xdotool's words, and screenshots: through X, or in the Wayland session for foot.
send_keys() {
  if [[ $term == foot ]]; then wl_keys "$@"; else xdotool "$@"; fi
}
shoot_screen() {
  if [[ $term == foot ]]; then
    wl_give "$1"
    wl_shoot "$1"
  else
    shoot "$1"
  fi
}

# ---------------------------------------------------------------- the bytes of each key

# Asks the kitty keyboard question as NUMINO does, pushes NUMINO's flags (27: disambiguate,
# event types, every key as an escape code, with text) when the terminal answers it, then
# writes each read of standard input to the file $1 under the label in the file $2.
read -r -d '' key_recorder <<'PY' || true
import os, re, select, sys, termios, time, tty
log = open(sys.argv[1], "w")
label_path = sys.argv[2]
saved = termios.tcgetattr(0)
tty.setraw(0)
os.write(1, b"\x1b[?u\x1b[c")
answer, end = b"", time.time() + 2
while time.time() < end and not re.search(rb"\x1b\[\?[0-9;]*c", answer):
    if select.select([0], [], [], 0.1)[0]:
        answer += os.read(0, 1024)
kitty = re.search(rb"\x1b\[\?[0-9]+u", answer) is not None
log.write(f"answer to the key protocol question and DA1: {answer!r}\n")
log.write(f"kitty keyboard protocol: {'yes, flags 27 pushed' if kitty else 'no'}\n")
log.flush()
if kitty:
    os.write(1, b"\x1b[>27u")
os.write(1, b"recording keys\r\n")
try:
    while True:
        if select.select([0], [], [], 0.05)[0]:
            data = os.read(0, 1024)
            if not data:
                break
            log.write(f"{open(label_path).read().strip()}\t{data!r}\n")
            log.flush()
finally:
    if kitty:
        os.write(1, b"\x1b[<u")
    termios.tcsetattr(0, termios.TCSADRAIN, saved)
PY

# The keys, as xdotool names them. No Ctrl+A: it is GNU screen's prefix.
recorded_keys=(shift ctrl alt a shift+y Return Escape Tab shift+Tab alt+Tab ctrl+Tab BackSpace
  F1 F2 F3 F4 F5 F6 shift+F1 shift+F2 ctrl+F2 alt+F3 Home End Insert Delete Left Right
  ctrl+Left ctrl+Right ctrl+End KP_Home KP_End KP_Insert KP_Delete ctrl+c ctrl+p ctrl+s ctrl+r
  Print ctrl+Print Pause ctrl+Pause ctrl+Num_Lock Num_Lock ctrl+Scroll_Lock)

record_keys() {
  local term=$1 raw=$out/$1-keys.raw label=$out/$1-keys.label i
  printf '%s\n' "$key_recorder" >"$out/recorder.py"
  printf 'echo $$ >%q\nexec python3 %q %q %q\n' "$out/$term.pid" "$out/recorder.py" "$raw" \
    "$label" >"$out/$term-recorder.sh"
  echo start >"$label"
  rm -f "$xfce4_settings"
  launch "$term" "$out/$term-recorder.sh"
  for i in "${!recorded_keys[@]}"; do
    printf '%02d %s\n' "$i" "${recorded_keys[i]}" >"$label"
    send_keys key "${recorded_keys[i]}"
    sleep 0.3
  done
  printf 'held F1\n' >"$label"
  send_keys keydown F1 sleep 1 keyup F1
  sleep 0.5
  shoot_screen "$out/$term-keys-screen.png"  # shows any window a key opened
  close_terminal "$term"
  python3 - "$raw" "$out/$term-keys.txt" "${recorded_keys[@]}" <<'PY'
import collections, sys
raw, table, keys = sys.argv[1], sys.argv[2], sys.argv[3:]
lines = open(raw).read().splitlines()
head = [line for line in lines if "\t" not in line]
sent = collections.defaultdict(list)
for line in lines:
    if "\t" in line:
        label, data = line.split("\t", 1)
        sent[label].append(data)
with open(table, "w") as f:
    f.write("\n".join(head) + "\n")
    for i, key in enumerate(keys + ["held F1"]):
        label = f"{i:02d} {key}" if i < len(keys) else key
        got = sent.get(label, [])
        if label == "held F1":
            f.write(f"{key:18} {len(got)} reads, first {got[:1]}, last {got[-1:]}\n")
        else:
            f.write(f"{key:18} {' '.join(got) if got else '(nothing)'}\n")
PY
  echo "  $term: what each key sends: $out/$term-keys.txt"
}

# ---------------------------------------------------------------- a whole session

# The script run in each terminal: numino, then its exit status, then cat -v showing the
# keys typed afterwards as the terminal now sends them (legacy again, if the program gave
# the keyboard back).
session_script() {
  printf 'echo $$ >%q\n' "$out/$term.pid"
  printf 'NUMINO_PRINTER=%q %q; echo; echo "numino exit status $?; keys typed now:"; exec cat -v\n' \
    "$printer_path" "$numino"
}

# One step: xdotool commands (none: just a look), then a screenshot named after the step and
# a line in TERM-steps.txt with what the printer got meanwhile.
step() {
  local name=$1 size
  shift
  if [ $# -gt 0 ]; then send_keys "$@"; fi
  sleep "$step_wait"
  shot=$((shot + 1))
  shoot_screen "$out/$(printf '%s-%02d-%s' "$term" "$shot" "$name").png"
  size=$(stat -c %s "$printer_log")
  printf '%02d %-22s %s\n' "$shot" "$name" \
    "$(tail -c +$((printed + 1)) "$printer_log" | tr -d '\r' | tr '\n\f' '|^')" >>"$out/$term-steps.txt"
  printed=$size
}

try_session() {
  term=$1 shot=0 printed=0 printer_log=$out/$1.printer
  start_printer "$printer_log"
  session_script >"$out/$term-session.sh"
  printf '[Configuration]\nShortcutsNoHelpkey=TRUE\n' >"$xfce4_settings"
  launch "$term" "$out/$term-session.sh"
  step title
  step shift-alone key shift
  step any-key key a
  # Yb, Home, Ins, a, Ins, Home, Del, End, Backspace: only Y is left, so printing is on.
  step typed type Yb
  step home-insert-a key Home Insert type a
  step overwrite-home-del key Insert Home Delete
  step end-backspace key End BackSpace
  step menu key Return
  step f1 key F1
  step f2 key F2
  step f3 key F3
  step f4 key F4
  step f5 key F5
  step f1-held keydown F1 sleep 1.2 keyup F1
  step shift-f2 key shift+F2
  step ctrl-f2 key ctrl+F2
  step alt-f3 key alt+F3
  # Last, and then a letter: a terminal that keeps Shift+F1 for itself may eat the next key.
  step shift-f1 key shift+F1
  step letter key x
  # A hot key, then F3. A pause holds F3 back: it is drawn only after the letter ends the
  # pause (in the same step as the letter). With no pause, F3 is drawn at once.
  step ctrl-p-then-f1 key ctrl+p sleep 0.3 key F1
  step ctrl-p-off-then-f2 key ctrl+p sleep 0.3 key F2
  step ctrl-s-then-f3 key ctrl+s sleep 0.3 key F3
  step letter key x
  step ctrl-numlock-then-f3 key ctrl+Num_Lock sleep 0.3 key F3 Num_Lock
  step letter key x
  step pause-then-f3 key Pause sleep 0.3 key F3
  step letter key x
  step ctrl-prtsc-then-f4 key ctrl+Print sleep 0.3 key F4
  step ctrl-prtsc-off-then-f4 key ctrl+Print sleep 0.3 key F4
  step letter key x
  step f6 key F6
  step keys-after-the-end key a F1 Return
  close_terminal "$term"
  echo "  $term: screenshots $out/$term-*.png, what each step printed: $out/$term-steps.txt"
}

# ---------------------------------------------------------------- tmux by send-keys

# One tmux step: send-keys arguments, then the pane's text and cursor.
tmux_step() {
  local name=$1 file
  shift
  if [ $# -gt 0 ]; then tmux -L "$tmux_server" send-keys "$@"; fi
  sleep "$step_wait"
  shot=$((shot + 1))
  file="$out/$(printf 'tmux-keys-%02d-%s' "$shot" "$name").txt"
  tmux -L "$tmux_server" capture-pane -p >"$file"
  tmux -L "$tmux_server" capture-pane -p -e >"${file%.txt}.ansi"  # with the colours
  echo "cursor $(tmux -L "$tmux_server" display -p '#{cursor_x},#{cursor_y}')" >>"$file"
}

try_tmux_send_keys() {
  shot=0
  start_printer "$out/tmux-send-keys.printer"
  session_script >"$out/tmux-send-keys.sh"
  tmux -L "$tmux_server" -f /dev/null new-session -d -x 80 -y 25 sh "$out/tmux-send-keys.sh"
  sleep 1
  tmux_step title
  tmux_step any-key a
  tmux_step typed Y b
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
  echo "  tmux by send-keys: pane captures $out/tmux-keys-*.txt"
}

# Each terminal on an X server of its own, so nothing it leaves behind meets the next one.
for term in "${terminals[@]}"; do
  echo "== $term: $(version_of "$term" | tr '\n' ' ')"
  if [[ $term == foot ]]; then wl_session_start; else x_session_start; fi
  record_keys "$term"
  try_session "$term"
  if [[ $term == foot ]]; then wl_session_stop; else x_session_stop; fi
  [[ $term != tmux ]] || try_tmux_send_keys
done
echo "everything is in $out"
