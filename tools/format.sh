#!/usr/bin/env bash
# Formats the project's C++ sources with .clang-format (clang-format 16, or 19 on Debian 13).
#   tools/format.sh            rewrite every file that differs
#   tools/format.sh --check    change nothing; fail, naming the files, when one differs
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case ${1:-} in
  --check) check=true ;;
  "") ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

format=
for candidate in clang-format-16 clang-format-19 clang-format; do
  if command -v "$candidate" >/dev/null; then
    format=$candidate
    break
  fi
done
[[ -n $format ]] || { echo "format: clang-format is missing (tools/test.sh installs it)" >&2; exit 1; }

mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if $check; then
  # Forms that clang-format 16 and 19 lay out differently, so that one of them always
  # fails: a C struct braced at its declaration (`struct stat info {};`, written
  # `struct stat info = {};` here) and a pointer to member before a name (`bool T::*name`,
  # written through an alias).
  if grep -nE '^\s*struct \w+ \w+ ?\{\};|\w::\* ?\w' "${files[@]}"; then
    echo "format: the lines above are laid out differently by clang-format 16 and 19; write them as the comment in tools/format.sh says" >&2
    exit 1
  fi
  "$format" --style=file --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files as .clang-format has them ($format)"
else
  "$format" --style=file -i "${files[@]}"
fi
