# shellcheck shell=bash disable=SC2154  # out: set by the sourcing script
# Sourced by the tools that run NUMINO in real terminal windows: a private X server and the
# steps to open, type into and photograph one window. The sourcing script sets `out` (where
# logs go) and calls x_session_start; x_session_finish ends every process started here.
#
# Keys go through XTEST (xdotool key without a window), so the X server takes them as from a
# keyboard, with presses, auto-repeat and releases, and the focused window gets them.

# shellcheck disable=SC2034  # read by the sourcing scripts
x_session_packages=(xvfb xdotool x11-utils imagemagick fonts-dejavu-core)

x_started=()  # the processes started here, ended by their id
x_session_finish() {
  local pid
  for pid in "${x_started[@]}"; do kill "$pid" 2>/dev/null || true; done
  x_started=()
}

# Starts Xvfb and exports DISPLAY: on x_display when the sourcing script sets it (a display
# already in use belongs to someone else: refused), else on a free display Xvfb picks itself.
x_server_pid=
x_session_start() {
  local _ number=
  if [[ -n ${x_display:-} ]]; then
    export DISPLAY=$x_display
    if xdpyinfo >/dev/null 2>&1; then
      echo "X display $DISPLAY is in use already; pick a free one" >&2
      exit 1
    fi
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  else
    rm -f "$out/xvfb.display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$out/xvfb.display" >"$out/xvfb.log" 2>&1 &
  fi
  x_server_pid=$!
  x_started+=("$x_server_pid")
  for _ in $(seq 50); do
    if [[ -z ${x_display:-} ]]; then
      number=$(cat "$out/xvfb.display" 2>/dev/null || true)
      [[ -n $number ]] && export DISPLAY=:$number
    fi
    [[ -n ${x_display:-}$number ]] && xdpyinfo >/dev/null 2>&1 && return
    sleep 0.1
  done
  echo "Xvfb did not start (see $out/xvfb.log)" >&2
  exit 1
}

# Ends the X server, and with it every window still open on it (also one that a terminal
# started by itself, such as a help viewer).
x_session_stop() {
  kill "$x_server_pid" 2>/dev/null || true
  wait "$x_server_pid" 2>/dev/null || true
  local _
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 || return 0; sleep 0.1; done
}

x_top_windows() { xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | sort || true; }

# Starts a terminal ($1 a name for its log, then its command line), waits for the window that
# was not there before, focuses it and gives the program 1.5 s to draw its first screen.
# Sets `window` and `window_pid`.
open_window() {
  local name=$1 before _
  shift
  before=$(x_top_windows)
  "$@" >"$out/$name.log" 2>&1 &
  window_pid=$!
  x_started+=("$window_pid")
  window=
  for _ in $(seq 150); do
    window=$(comm -13 <(echo "$before") <(x_top_windows) | tail -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window for $name (see $out/$name.log)" >&2; exit 1; }
  sleep 0.5  # the window is mapped before it can take the focus
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 1.5  # the program's start: the title screen
}

# Ends the terminal; one that ignores SIGTERM gets SIGKILL after 3 s.
close_window() {
  local _
  kill "$window_pid" 2>/dev/null || true
  for _ in $(seq 30); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$window_pid" 2>/dev/null || true
  wait "$window_pid" 2>/dev/null || true
  sleep 0.3
}

# Saves the open window as PNG.
shoot() { import -window "$window" "$1"; }
