#!/usr/bin/env bash
# Installs what the browser tests run inside the browsers (npm packages pinned by
# tests/browser/package-lock.json) into build/browser-npm (or the folder given: the
# tests give their own).
#   tools/browser-packages.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash tools/npm-packages.sh tests/browser "${1:-build/browser-npm}"
