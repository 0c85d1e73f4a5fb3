#!/usr/bin/env bash
# Follows the README's set-up in a fresh minimal Debian system, as a new user would:
#   tools/fresh-debian.sh RELEASE [command...]     (default command: bash tools/test.sh)
# Makes the system with debootstrap --variant=minbase from the mirror apt uses here, binds
# /dev, /dev/pts, /proc and /sys into it, installs git there, clones this repository's
# committed HEAD into /root/numino and runs the command in it as root. Its package sources
# are those of a normal installation (the release, its updates and its security suite; a
# debootstrap system has the release alone). Every way out
# (success, failure, Ctrl+C, SIGTERM) ends what runs inside, unmounts and removes it all.
# Needs root. NUMINO_DEBIAN_MIRROR overrides the mirror, NUMINO_DEBIAN_SECURITY_MIRROR the
# security suite's (http://deb.debian.org/debian-security). NUMINO_DEBIAN_CACHE names a folder
# kept between runs for the downloaded packages (debootstrap's and apt's, of this release):
# they are fetched once and checked against the fresh system's own package lists each time,
# so what gets installed is the same; nothing else of a run is kept. NUMINO_FRESH_FILES
# names files (separated by ':') copied into the new system's /root before the command.
set -euo pipefail
release=${1:?usage: tools/fresh-debian.sh RELEASE [command...]}
shift
(($#)) || set -- bash tools/test.sh
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
((EUID == 0)) || { echo "fresh-debian: needs root (debootstrap, chroot, mount)" >&2; exit 1; }

source "$repo/tools/ensure-packages.sh"
ensure_packages debootstrap git

# The first source apt has for this system's own release, in either sources format.
configured_mirror() {
  local codename
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] && cat "$file"
  done | awk -v want="$codename" '
    /^[ \t]*deb[ \t]/ {
      sub(/\[[^]]*\][ \t]*/, "")
      if ($3 == want) { print $2; exit }
    }
    /^URIs:/ { uris = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == want && uris != "") { print uris; exit } }
    /^[ \t]*$/ { uris = "" }'
}
mirror=${NUMINO_DEBIAN_MIRROR:-$(configured_mirror)}
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d /var/tmp/numino-debian-XXXXXX)
target=$work/root
mounts=(dev dev/pts proc sys)

# Processes whose root is the new system (a daemon a test left behind would hold the mounts).
inside_pids() {
  local link pid
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    [[ $(readlink "$link" 2>/dev/null) == "$target" ]] && echo "$pid"
  done
  return 0
}

# Mount points of the new system, its root last and the deepest first (ours, and any
# debootstrap left).
mounts_inside() {
  awk -v root="$target" 'index($2, root "/") == 1 || $2 == root { print $2 }' /proc/mounts | sort -r
}

tear_down() {
  local status=$? pid point
  trap - EXIT INT TERM HUP
  for pid in $(inside_pids); do kill -TERM "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in $(inside_pids); do kill -KILL "$pid" 2>/dev/null || true; done
  for point in $(mounts_inside); do umount "$point" || umount -l "$point" || true; done
  # Never remove through a mount that is still there: it would reach the host's /dev.
  if [[ -n $(mounts_inside) ]]; then
    echo "fresh-debian: $target still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap tear_down EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

echo "=== fresh Debian $release from $mirror in $target"
cache=()
if [[ -n ${NUMINO_DEBIAN_CACHE:-} ]]; then
  mkdir -p "$NUMINO_DEBIAN_CACHE"
  # One run at a time uses the folder (apt locks it); another one meanwhile downloads afresh.
  exec 8>"$NUMINO_DEBIAN_CACHE/.fresh-debian.lock"
  if flock -n 8; then
    cache=(--cache-dir="$(realpath "$NUMINO_DEBIAN_CACHE")")
  else
    echo "fresh-debian: $NUMINO_DEBIAN_CACHE is in use by another run: downloading afresh"
  fi
fi
debootstrap --variant=minbase "${cache[@]}" "$release" "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 1; }
# The sources a normal installation has (as the README tells a debootstrap system's user).
security=${NUMINO_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
rm -f "$target/etc/apt/sources.list"
{
  printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$release" "$release"
  printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n'
  printf 'Types: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$release"
  printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
} >"$target/etc/apt/sources.list.d/debian.sources"
# As in any chroot: packages must not start services (the scheduler) inside it.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod 755 "$target/usr/sbin/policy-rc.d"
# The root a mount point of its own, as on a real system: a test's private mount namespace
# (unshare --mount) makes / private, which only a mount point can be.
mount --bind "$target" "$target"
mount --make-private "$target"
for point in "${mounts[@]}"; do mount --bind "/$point" "$target/$point"; done
if ((${#cache[@]})); then
  mount --bind "$NUMINO_DEBIAN_CACHE" "$target/var/cache/apt/archives"
fi

git -C "$repo" bundle create "$target/root/numino.bundle" HEAD 2>/dev/null
if [[ -n ${NUMINO_FRESH_FILES:-} ]]; then
  IFS=: read -r -a files <<<"$NUMINO_FRESH_FILES"
  cp -- "${files[@]}" "$target/root/"
fi
# On a network that inspects TLS, the certificate authorities this machine adds for node
# (npm, which the page's tests use) are trusted inside too.
extra_ca=()
if [[ -n ${NODE_EXTRA_CA_CERTS:-} && -r $NODE_EXTRA_CA_CERTS ]]; then
  cp -- "$NODE_EXTRA_CA_CERTS" "$target/root/extra-ca-certificates.crt"
  extra_ca=(NODE_EXTRA_CA_CERTS=/root/extra-ca-certificates.crt)
fi
# The README's steps: git, the clone, then the command, with no terminal and no input.
chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb "${extra_ca[@]}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    bash -euo pipefail -c '
      cd /root
      apt-get update -q >/dev/null
      apt-get install -y -q git >/dev/null
      git -c advice.detachedHead=false -c init.defaultBranch=main clone -q numino.bundle numino
      cd numino
      "$@"' fresh-debian "$@" </dev/null &
# Waiting in the background lets a signal to this script reach its trap at once.
wait $!
