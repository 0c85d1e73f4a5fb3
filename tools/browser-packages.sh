#!/usr/bin/env bash
# Installs what the browser tests run inside the browsers (npm packages pinned by
# tests/browser/package-lock.json) into build/browser-npm (or the folder given: the
# tests give their own), with Debian's node and npm.
#   tools/browser-packages.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/ensure-packages.sh
# A node from elsewhere may bring its own npm; Debian's is installed only where none is.
command -v npm >/dev/null || ensure_packages nodejs npm

target=${1:-build/browser-npm}
mkdir -p "$target"
cp tests/browser/package.json tests/browser/package-lock.json "$target/"
# Exactly the locked versions, checked against the lock's hashes, no install scripts run.
(cd "$target" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
