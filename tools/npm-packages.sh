#!/usr/bin/env bash
# Installs the npm packages a package.json of the project names, exactly as its lock file
# pins them, into a folder of the build (never into the source tree), with Debian's node
# and npm.
#   tools/npm-packages.sh PACKAGE_FOLDER TARGET_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/ensure-packages.sh
# A node from elsewhere may bring its own npm; Debian's is installed only where none is.
command -v npm >/dev/null || ensure_packages nodejs npm

package=$1
target=$2
mkdir -p "$target"
cp "$package/package.json" "$package/package-lock.json" "$target/"
# Exactly the locked versions, checked against the lock's hashes, no install scripts run.
(cd "$target" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
