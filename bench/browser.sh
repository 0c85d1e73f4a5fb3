#!/usr/bin/env bash
# The browser edition's benchmarks: builds the page, then measures it in headless
# Chromium on loopback and prints the rows of bench/README.md's browser table.
#   bash bench/browser.sh [--smoke]     (--smoke: a few loads, presses and seconds)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/ensure-packages.sh"
ensure_packages chromium chromium-driver python3-selenium
page=$(bash "$root/tools/build-web.sh" 2>/dev/null | tail -1)
if [[ ${1:-} == --smoke ]]; then
  exec /usr/bin/python3 "$root/bench/browser_bench.py" "$page" --seconds 1 --loads 2 --presses 5
fi
exec /usr/bin/python3 "$root/bench/browser_bench.py" "$page"
