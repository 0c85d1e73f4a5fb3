#!/bin/bash
# Measures how well the tests catch faults: plants each fault of a list, one at a time,
# in a scratch clone of this checkout (uncommitted changes included), builds the `test`
# preset there, runs the tests and reports each fault as caught (a test failed) or
# missed (every test passed). The checkout itself is never touched.
#
#   bash tools/mutate.sh                          # tools/faults.txt, each with its own tests
#   bash tools/mutate.sh my-faults.txt            # another list
#   MUTATE_TESTS=all bash tools/mutate.sh         # the whole suite (LinuxConsole aside) for each
#   MUTATE_ONLY=SignalIgnored bash tools/mutate.sh  # the faults whose name matches
#   bash tools/mutate.sh --check [LIST]           # only: each fault's text is in the tree once
#
# A list holds blocks of five lines, a blank line or a # comment between them:
#   fault: a name for it
#   file: the file to change, from the repository's top
#   from: text found exactly once in that file (one line)
#   to: what it becomes
#   tests: a ctest -R expression of the tests that should catch it, or ! and a command
# Exit status: 0 when every fault was caught, 1 when one was missed or did not apply.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
check_only=false
if [[ ${1:-} == --check ]]; then
  check_only=true
  shift
fi
list=$(realpath "${1:-$here/tools/faults.txt}")

# Each fault still fits the code it was written for: its text is found exactly once.
if $check_only; then
  stale=0
  while IFS= read -r line || [[ -n $line ]]; do
    case $line in
      'fault: '*) name=${line#fault: } ;;
      'file: '*) file=${line#file: } ;;
      'from: '*)
        count=$(grep -cF -- "${line#from: }" "$here/$file" 2>/dev/null || true)
        if [[ $count != 1 ]]; then
          echo "mutate: fault $name: its text is found ${count:-0} times in $file (change it in $list)"
          stale=$((stale + 1))
        fi
        ;;
    esac
  done <"$list"
  [[ $stale -eq 0 ]] && echo "mutate: every fault of $list fits the code"
  exit $((stale > 0))
fi

jobs=${MUTATE_JOBS:-6}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/numino-mutate-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

git clone -q --shared "$here" "$scratch/src"
git -C "$here" diff HEAD --binary | git -C "$scratch/src" apply --allow-empty
git -C "$here" ls-files --others --exclude-standard -z |
  (cd "$here" && xargs -0 -r cp --parents -t "$scratch/src")
cd "$scratch/src"
git add -A && git -c user.name=mutate -c user.email=mutate@localhost commit -qm base --allow-empty

echo "building the unchanged tree once"
cmake --preset test >/dev/null && cmake --build --preset test -j "$jobs" >/dev/null

caught=0 missed=0 broken=0
report=()

# One fault: plant it, build, test, take it out again.
try_fault() {
  local name=$1 file=$2 from=$3 to=$4 tests=$5
  [[ -n ${MUTATE_ONLY:-} && ! $name =~ $MUTATE_ONLY ]] && return 0
  local text
  text=$(<"$file")
  local count
  count=$(grep -cF -- "$from" "$file" || true)
  if [[ $count != 1 ]]; then
    report+=("DID NOT APPLY  $name: the text is found $count times in $file")
    broken=$((broken + 1))
    return 0
  fi
  printf '%s\n' "${text/"$from"/"$to"}" >"$file"
  local verdict
  if ! cmake --build --preset test -j "$jobs" >"$scratch/build.log" 2>&1; then
    verdict="DID NOT BUILD  $name"
    broken=$((broken + 1))
  else
    local selection=(-R "$tests")
    [[ ${MUTATE_TESTS:-} == all ]] && selection=(-E LinuxConsole)
    local run=(ctest --preset test -j "$jobs" "${selection[@]}")
    [[ $tests == '!'* && ${MUTATE_TESTS:-} != all ]] && run=(bash -c "${tests#!}")
    if "${run[@]}" >"$scratch/test.log" 2>&1; then
      verdict="missed         $name"
      missed=$((missed + 1))
    else
      local by
      by=$(grep -E '^\s+[0-9]+ - .* \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Child aborted)\)' "$scratch/test.log" | sed -E 's/^\s+[0-9]+ - //; s/ +# .*//; s/ \(.*//' | paste -sd' ' - || true)
      [[ $tests == '!'* ]] && by="${tests#!}: $(tail -1 "$scratch/test.log")"
      verdict="caught         $name by $by"
      caught=$((caught + 1))
    fi
  fi
  echo "$verdict"
  report+=("$verdict")
  git checkout -q -- "$file"
}

name='' file='' from='' to='' tests=''
while IFS= read -r line || [[ -n $line ]]; do
  case $line in
    'fault: '*) name=${line#fault: } ;;
    'file: '*) file=${line#file: } ;;
    'from: '*) from=${line#from: } ;;
    'to: '*) to=${line#to: } ;;
    'tests: '*)
      tests=${line#tests: }
      try_fault "$name" "$file" "$from" "$to" "$tests"
      name='' file='' from='' to='' tests=''
      ;;
  esac
done <"$list"

echo
printf '%s\n' "${report[@]}"
echo "caught $caught, missed $missed, not applied or not built $broken"
[[ $missed -eq 0 && $broken -eq 0 ]]
