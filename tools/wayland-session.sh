# shellcheck shell=bash disable=SC2034,SC2154  # shares variables with the sourcing script
# Sourced by tools/try-terminals.sh for the Wayland terminals (foot): a private headless sway
# and the steps to open, type into and photograph one window there, as x-session.sh does
# for X. sway refuses to run as root, so it and every client run as the unprivileged user
# wl_user (default nobody) with a runtime folder of its own; no GPU is needed (pixman).
# Keys go through wtype (a virtual keyboard), screenshots through grim.

wl_session_packages=(sway wtype grim fonts-dejavu-core)
wl_user=${wl_user:-nobody}

# Runs a command as wl_user in the session's environment.
wl_run() {
  setpriv --reuid="$wl_user" --regid="$(id -g "$wl_user")" --clear-groups \
    env -i HOME="$wl_home" XDG_RUNTIME_DIR="$wl_runtime" WAYLAND_DISPLAY="$wl_display" \
    PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}

# Starts sway on a headless output of 1280x800 whose windows float at their own size.
wl_server_pid=
wl_session_start() {
  local _
  wl_home=$out/wayland-home wl_runtime=$out/wayland-run wl_display=
  rm -rf "$wl_home" "$wl_runtime"
  mkdir -p "$wl_home" "$wl_runtime"
  chmod 700 "$wl_runtime"
  cat >"$wl_home/sway.conf" <<'EOF'
output HEADLESS-1 resolution 1280x800
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
EOF
  chown -R "$wl_user:$(id -g "$wl_user")" "$wl_home" "$wl_runtime"
  setpriv --reuid="$wl_user" --regid="$(id -g "$wl_user")" --clear-groups \
    env -i HOME="$wl_home" XDG_RUNTIME_DIR="$wl_runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman PATH=/usr/bin:/bin \
    sway -c "$wl_home/sway.conf" >"$out/sway.log" 2>&1 &
  wl_server_pid=$!
  x_started+=("$wl_server_pid")
  local socket
  for _ in $(seq 50); do
    for socket in "$wl_runtime"/wayland-[0-9]*; do
      [[ -S $socket ]] && { wl_display=${socket##*/}; return; }
    done
    sleep 0.1
  done
  echo "sway did not start (see $out/sway.log)" >&2
  exit 1
}

wl_session_stop() {
  kill "$wl_server_pid" 2>/dev/null || true
  wait "$wl_server_pid" 2>/dev/null || true
}

# Files a client running as wl_user writes: made here and handed to it.
wl_give() {
  local file
  for file; do
    : >"$file"
    chown "$wl_user" "$file"
  done
}

# xdotool's words as the session scripts write them (key K..., type TEXT, keydown K, keyup K,
# sleep S; K as "ctrl+shift+F2") typed with wtype. Each key is held for 30 ms: foot lost
# the press of many keys that wtype pressed and released at once, or at once after it
# started.
wl_keys() {
  # A new virtual keyboard brings its own keymap: foot takes a moment to load it.
  local args=(-s 100) word mods key mod i
  while (($#)); do
    word=$1
    shift
    case $word in
      key) ;;
      type)
        # A capital as from a keyboard: Shift and the letter's key (wtype's own keymap
        # would give the capital's keysym on a key of its own, which foot reports as the
        # lower-case key).
        for ((i = 0; i < ${#1}; i++)); do
          key=${1:i:1}
          if [[ $key == [A-Z] ]]; then
            args+=(-M shift -P "${key,}" -s 30 -p "${key,}" -m shift -s 30)
          else
            args+=(-P "$key" -s 30 -p "$key" -s 30)
          fi
        done
        shift ;;
      keydown) args+=(-P "$1"); shift ;;
      keyup) args+=(-p "$1"); shift ;;
      sleep) args+=(-s "$(awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }')"); shift ;;
      *)
        IFS=+ read -r -a mods <<<"$word"
        key=${mods[-1]}
        unset 'mods[-1]'
        case $key in shift | ctrl | alt) mods+=("$key"); key= ;; esac
        for mod in "${mods[@]}"; do args+=(-M "$mod"); done
        [[ -n $key ]] && args+=(-P "$key" -s 30 -p "$key")
        for mod in "${mods[@]}"; do args+=(-m "$mod"); done
        ;;
    esac
  done
  wl_run wtype "${args[@]}"
}

wl_shoot() { wl_run grim "$1"; }
