#!/usr/bin/env bash
# Static analysis, failing on any finding:
# - clang-tidy (16 or later) with the checks of .clang-tidy over the program, the tests,
#   the benchmarks and the fuzzers, file by file in parallel, from a compile database of
#   its own (build/lint, configured with the matching clang); then over the browser
#   platform and its entry, as emscripten compiles them (build/lint-web: the web build's
#   database with the same clang in place of em++, given emscripten's target and
#   system root);
# - shellcheck over the project's shell scripts;
# - the type check (tsc) and ESLint over the page's script and its unit tests.
#   tools/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# What it needs: the LLVM tools of one release (16 on Debian 12, 19 on Debian 13), the
# shell script checker, and what configuring the tests, benchmarks and fuzzers looks for.
source tools/ensure-packages.sh
llvm=$(first_known_package clang-tidy-16 clang-tidy-19)
llvm=${llvm#clang-tidy-}
ensure_packages shellcheck "clang-tidy-$llvm" "clang-$llvm" cmake ninja-build pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev libvterm-dev libcups2-dev \
  emscripten python3 nodejs

version=
for candidate in 16 19 18 17; do
  if command -v "clang-tidy-$candidate" >/dev/null && command -v "run-clang-tidy-$candidate" >/dev/null; then
    version=$candidate
    break
  fi
done
if [[ -z $version ]]; then
  echo "lint: clang-tidy 16 or later is missing (tools/test.sh installs it)" >&2
  exit 1
fi

build=$root/build/lint
compiler=clang++-$version
command -v "$compiler" >/dev/null || compiler=clang++
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DNUMINO_TESTS=ON -DNUMINO_BENCH=ON -DNUMINO_FUZZ=ON >/dev/null

# The browser's sources, parsed for emscripten's target: its compile commands with this
# clang and the flags em++ would add (less the code generator's -mllvm options).
web=$root/build/lint-web
NODE_PATH=/usr/share/nodejs cmake --preset web -B "$web" >/dev/null
mkdir -p "$web/tidy"
python3 - "$web/compile_commands.json" "$web/tidy/compile_commands.json" "$compiler" "$(em++ --cflags)" <<'PY'
import json, shlex, sys
source, target, compiler, cflags = sys.argv[1:]
flags, words = [], iter(shlex.split(cflags))
for word in words:
    if word == "-mllvm":
        next(words)
    else:
        flags.append(word)
entries = []
for entry in json.load(open(source)):
    if "/src/browser" not in entry["file"]:
        continue
    words = shlex.split(entry["command"])
    entry["command"] = shlex.join([compiler, *flags, *words[1:]])
    entries.append(entry)
json.dump(entries, open(target, "w"), indent=1)
PY

jobs=$(nproc)
report=$build/clang-tidy.log
status=0
{
  "run-clang-tidy-$version" -p "$build" -j "$jobs" -quiet "$root/(src|tests|bench|fuzz|web)/" || status=$?
  "run-clang-tidy-$version" -p "$web/tidy" -j "$jobs" -quiet "$root/src/" || status=$?
} >"$report" 2>&1
findings=$(grep -E '^/.*: (warning|error):' "$report" | sort -u || true)
if [[ -n $findings || $status -ne 0 ]]; then
  grep -vE '^clang-tidy-[0-9]+ |^[0-9]+ warnings? generated|^Suppressed [0-9]+ warnings|^Use -header-filter|^Running clang-tidy' "$report" >&2 || true
  echo "lint: clang-tidy-$version found $(grep -c . <<<"$findings") finding(s)" >&2
  exit 1
fi
echo "lint: clang-tidy-$version: no findings (the browser's sources included)"

scripts=(tools/*.sh bench/run.sh fuzz/run.sh .ci/run)
shellcheck --external-sources "${scripts[@]}"
echo "lint: shellcheck: no findings in ${#scripts[@]} scripts"

# The page's script: the TypeScript compiler's check of its types and ESLint's rules, at
# the versions web/package-lock.json pins, installed into build/page-tools.
page_tools=$root/build/page-tools
bash tools/npm-packages.sh web "$page_tools"
"$page_tools/node_modules/.bin/tsc" -p web/tsconfig.json
echo "lint: tsc: no findings in the page's script"
"$page_tools/node_modules/.bin/eslint" --max-warnings 0 web/page tests/page eslint.config.mjs
echo "lint: eslint: no findings in the page's script and its tests"
