# shellcheck shell=bash
# Sourced by the tools: installs the Debian packages of the list that are missing
# (apt-get update first, and only when something is missing).
ensure_packages() {
  local package missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# Prints the first of the given packages that is installed or that the package lists
# know (reading them anew when they know none); fails when there is none.
first_known_package() {
  local package round
  for package in "$@"; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$package"
      return 0
    fi
  done
  for round in lists update; do
    [[ $round == update ]] && apt-get update -q >/dev/null
    for package in "$@"; do
      if apt-cache show "$package" >/dev/null 2>&1; then
        echo "$package"
        return 0
      fi
    done
  done
  return 1
}
