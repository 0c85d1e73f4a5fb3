#!/usr/bin/env bash
# Runs a Windows program under wine in a wine prefix of its own:
#   in_wine.sh PREFIX PROGRAM.exe [ARGUMENT...]    or    in_wine.sh PREFIX --prefix-only
# The prefix is made at its first use (a 64-bit one; wine32 is not needed). Wine says
# nothing of its own on standard error.
set -euo pipefail
WINEPREFIX=$(realpath -m "$1")
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
# No menu entries or file associations in the user's desktop; no Mono or Gecko asked for.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
shift
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver --wait
fi
[[ $1 == --prefix-only ]] && exit 0
exec wine "$@"
