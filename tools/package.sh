#!/usr/bin/env bash
# Builds the Debian package of NUMINO from debian/ with dpkg-buildpackage, in a copy of the
# tracked files under build/package (so the tree stays clean), and holds it to lintian (no
# error, no warning), desktop-file-validate and appstreamcli validate.
# With --check it then proves the package on this machine (as root): installs it with
# dpkg, runs the installed program and renders its manual page (the package's own files, by
# their paths, whatever else is on PATH), and removes it again.
# With --clean-check it installs it with apt into a fresh minimal Debian of this system's
# release (tools/fresh-debian.sh, with NUMINO_DEBIAN_CACHE as there), runs a whole session
# there and removes it.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: tools/package.sh [--check | --clean-check]" >&2; exit 2; }
check=false
clean_check=false
case "${1-}" in
  "") ;;
  --check) check=true ;;
  --clean-check) clean_check=true ;;
  *) usage ;;
esac
(($# <= 1)) || usage

fail() { echo "package.sh: $*" >&2; exit 1; }

packages=(cmake ninja-build g++ libcups2-dev dpkg-dev debhelper fakeroot lintian
          desktop-file-utils appstream gzip groff-base)
$check && packages+=(man-db)
source tools/ensure-packages.sh
ensure_packages "${packages[@]}"

# A manual page that groff warns about would reach users broken.
warnings=$(groff -man -Tutf8 -ww -z docs/numino.6 2>&1)
[[ -z $warnings ]] || fail "docs/numino.6 has warnings:"$'\n'"$warnings"
desktop-file-validate data/numino.desktop || fail "data/numino.desktop does not validate"

build=build/package
rm -rf "$build" && mkdir -p "$build/numino"
# The tracked files as they are now, as a clean clone has them with these changes.
while IFS= read -r -d '' file; do
  [[ -e $file ]] && printf '%s\0' "$file"
done < <(git ls-files -z) | tar --null -T - -c | tar -x -C "$build/numino"
(cd "$build/numino" && dpkg-buildpackage -us -uc -b) >"$build/build.log" 2>&1 ||
  { tail -30 "$build/build.log"; fail "dpkg-buildpackage failed (see $build/build.log)"; }
debs=("$build"/numino_*.deb)
[[ -f ${debs[0]} ]] || fail "dpkg-buildpackage made no package"
deb=${debs[0]}
changes=("$build"/numino_*.changes)
lintian --fail-on error,warning "${changes[0]}" || fail "lintian found errors or warnings"
# The metadata as the package has it, the build's version and date filled in.
metainfo=("$build"/numino/debian/numino/usr/share/metainfo/*.metainfo.xml)
[[ -f ${metainfo[0]} ]] || fail "the package holds no AppStream metadata"
appstreamcli validate --no-net "${metainfo[0]}" || fail "the AppStream metadata does not validate"
package_version=$(dpkg-deb --field "$deb" Version)
grep -q "<release version=\"$package_version\"" "${metainfo[0]}" ||
  fail "the AppStream metadata's release is not the package's $package_version"
echo "Package: $deb (lintian: no error, no warning)"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

# Where the package puts its files is what the README says: each file it holds is named
# there (its documentation by its folder), and each installed path the README names is
# in it.
files=$(dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ { sub(/^\./, "", $6); print $6 }')
# shellcheck disable=SC2016 # the backticks are the README's, not a command's
named=$(grep -oE '`/usr/(games|share/(man|applications|metainfo|doc/numino))/[^` ]*`' README.md |
  tr -d '`' | sort -u)
while IFS= read -r file; do
  shown=$file
  [[ $file == /usr/share/doc/numino/* ]] && shown=/usr/share/doc/numino/
  grep -qxF -- "$shown" <<<"$named" || fail "the package installs $file, which the README does not name"
done <<<"$files"
while IFS= read -r path; do
  [[ -z $path ]] && continue
  if [[ $path == */ ]]; then
    grep -q -- "^$path" <<<"$files" || fail "the README names $path, where the package installs nothing"
  else
    grep -qxF -- "$path" <<<"$files" || fail "the README names $path, which the package does not install"
  fi
done <<<"$named"
echo "Installed files as the README names them: $(wc -l <<<"$files")"

if $clean_check; then
  # A fresh minimal system of the release this one is (the package's libraries are this
  # release's), with the sources a normal installation has; apt, not dpkg, brings what the
  # package depends on. Root's PATH has no /usr/games: the program is called by its path.
  ((EUID == 0)) || fail "--clean-check needs root for debootstrap and chroot"
  # shellcheck source=/dev/null
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n $release ]] || fail "this system names no release (VERSION_CODENAME in /etc/os-release)"
  expected="numino $package_version"
  NUMINO_FRESH_FILES=$deb NUMINO_DEBIAN_CACHE=${NUMINO_DEBIAN_CACHE:-} \
    bash tools/fresh-debian.sh "$release" bash -euo pipefail -c '
      apt-get install -y -q "/root/$(basename "$1")" >/dev/null
      version=$(/usr/games/numino --version)
      [[ $version == "$2" ]] || { echo "the installed program says $version, not $2"; exit 1; }
      # A whole session on a redirected input: title, answer, a Lotto result, the farewell.
      session=$(printf " n\r\033OP\033[17~" | /usr/games/numino)
      grep -q "YOUR LOTTO 47 PICKS ARE: " <<<"$session" || { echo "no Lotto result"; exit 1; }
      grep -q "KALAMAZOO" <<<"$session" || { echo "no farewell"; exit 1; }
      dpkg -r numino >/dev/null
      [[ ! -e /usr/games/numino ]] || { echo "dpkg -r numino left the program"; exit 1; }
      echo "$version"' clean-check "$deb" "$expected" ||
    fail "the package failed in a fresh Debian $release"
  echo "Installed, ran and removed in a fresh Debian $release: ok"
  exit 0
fi

$check || exit 0

((EUID == 0)) || fail "--check installs the package into this system: run it as root"
if dpkg-query -W -f='${Status}' numino 2>/dev/null | grep -q 'install ok installed'; then
  fail "numino is installed already; remove it first (dpkg -r numino)"
fi

# Whatever happens below, the system is left without the package.
trap 'dpkg -r numino >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb"

# The files as the package installed them: another copy earlier on PATH or MANPATH (say
# /usr/local/bin/numino from `cmake --install`) must not stand in for them.
program=$(dpkg -L numino | grep -m1 '/games/numino$') || fail "the package holds no games/numino"
[[ -f /usr/share/applications/numino.desktop ]] || fail "the package installed no desktop entry"
page=$(dpkg -L numino | grep -m1 '/man6/numino\.6') || fail "the package holds no numino(6)"
expected="numino $package_version"
version=$("$program" --version </dev/null)
[[ $version == "$expected" ]] || fail "$program --version said '$version', expected '$expected'"
echo "Installed: $program: $version"
first=$(command -v numino || true)
if [[ -z $first ]]; then
  echo "Note: $(dirname "$program") is not on this PATH (Debian puts it on the PATH of users, not root's)"
elif [[ $first != "$program" ]]; then
  echo "Note: 'numino' on PATH is $first, not the package's $program; remove that copy to use the package"
fi
# Renders the page as man shows it (the words of the call are man's arguments) and
# fails on any warning or on a page that did not come out.
check_page() {
  local text
  text=$(MANWIDTH=80 man --warnings "$@" 2>"$build/man-warnings" </dev/null | col -b) ||
    fail "man $* failed: $(cat "$build/man-warnings")"
  if [[ -s $build/man-warnings ]]; then fail "man $* warned: $(cat "$build/man-warnings")"; fi
  if ! grep -q '^NAME' <<<"$text" || ! grep -q 'numino - suggest numbers' <<<"$text"; then
    fail "man $* did not render the page"
  fi
  echo "man $*: $(wc -l <<<"$text") lines, no warnings"
}
check_page -l "$page"
found=$(man -w 6 numino)
if [[ $found == "$page" ]]; then
  check_page 6 numino
else
  echo "Note: 'man 6 numino' shows $found, not the package's $page; remove that copy to see the package's page"
fi

dpkg -r numino
trap - EXIT
[[ ! -e $program && ! -e $page ]] || fail "dpkg -r numino left files behind"
echo "Check passed: installed, ran '$version', rendered numino(6), removed."
