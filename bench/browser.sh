#!/usr/bin/env bash
# The browser edition's benchmarks: builds the page, then measures it in headless
# Chromium (or Firefox: all but its B2 rows) on loopback and prints the rows of
# bench/README.md's browser table; the title's rows (B1) in both browsers.
#   bash bench/browser.sh [--smoke] [--firefox] [--title | --f5 [PRESSES]]
#   (--smoke: a few loads, presses and seconds; --title: the B1 rows alone; --f5: the rows
#   of F5 and F1 with printing on and off alone, B5 and B6, PRESSES of F5 in each condition)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/ensure-packages.sh"
options=()
packages=(chromium chromium-driver python3-selenium firefox-esr)
while (( $# )); do
  case $1 in
    --smoke) options+=(--seconds 1 --loads 2 --presses 5 --f5-presses 2 --f5-warmups 1) ;;
    --firefox) options+=(--browser firefox) ;;
    --title) options+=(--title-only) ;;
    --f5)
      options+=(--f5-only)
      if [[ ${2:-} =~ ^[0-9]+$ ]]; then options+=(--f5-presses "$2"); shift; fi ;;
    *) echo "usage: bash bench/browser.sh [--smoke] [--firefox] [--title | --f5 [PRESSES]]" >&2; exit 2 ;;
  esac
  shift
done
ensure_packages "${packages[@]}"
page=$(bash "$root/tools/build-web.sh" 2>/dev/null | tail -1)
exec /usr/bin/python3 "$root/bench/browser_bench.py" "$page" "${options[@]}"
