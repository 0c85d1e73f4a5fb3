#!/usr/bin/env bash
# Static analysis, failing on any finding:
# - clang-tidy (16 or later) with the checks of .clang-tidy over the program, the tests,
#   the benchmarks and the fuzzers, file by file in parallel, from a compile database of
#   its own (build/lint, configured with the matching clang); then over the browser
#   platform and its entry, as emscripten compiles them (build/lint-web: the web build's
#   database with the same clang in place of em++, given emscripten's target and
#   system root); then over the Windows platform, its entry, tests and benchmark, as
#   mingw-w64 compiles them (build/lint-windows: the Windows build's database with the
#   same clang in place of g++, given the Windows target and mingw-w64's C++ headers);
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
  emscripten python3 nodejs g++-mingw-w64-x86-64-posix googletest groff-base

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

# Another build's compile commands for the files of `pattern`, with this clang in place of
# its compiler: the flags `extra` added, every -mllvm option (emscripten's code generator)
# and the options only GCC knows left out.
#   retarget SOURCE.json TARGET.json PATTERN EXTRA
retarget() {
  python3 - "$@" "$compiler" <<'PY'
import json, re, shlex, sys
source, target, pattern, extra, compiler = sys.argv[1:]
gcc_only = {"-Wduplicated-cond", "-Wduplicated-branches", "-Wlogical-op"}
entries = []
for entry in json.load(open(source)):
    if not re.search(pattern, entry["file"]):
        continue
    words, kept = iter(shlex.split(entry["command"])[1:]), []
    for word in words:
        if word == "-mllvm":
            next(words)
        elif word not in gcc_only:
            kept.append(word)
    entry["command"] = shlex.join([compiler, *shlex.split(extra), *kept])
    entries.append(entry)
json.dump(entries, open(target, "w"), indent=1)
PY
}

# The browser's sources, parsed for emscripten's target: its compile commands with the
# flags em++ would add.
web=$root/build/lint-web
NODE_PATH=/usr/share/nodejs cmake --preset web -B "$web" >/dev/null
mkdir -p "$web/tidy"
retarget "$web/compile_commands.json" "$web/tidy/compile_commands.json" /src/browser "$(em++ --cflags)"

# The Windows platform's sources and what only the Windows build compiles (its tests, its
# benchmark's baseline), parsed for the Windows target with mingw-w64's own C++ library
# (the posix thread model's) in place of the one clang would look for.
windows=$root/build/lint-windows
cmake --preset windows -B "$windows" >/dev/null
mkdir -p "$windows/tidy"
mingw_cxx=$(echo | x86_64-w64-mingw32-g++-posix -E -x c++ - -v 2>&1 |
  sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ .*/c++' |
  sed 's/^ /-isystem /' | tr '\n' ' ')
retarget "$windows/compile_commands.json" "$windows/tidy/compile_commands.json" \
  '/src/windows|/tests/windows/|/bench/windows_' "--target=x86_64-w64-mingw32 -nostdinc++ $mingw_cxx"

jobs=$(nproc)
report=$build/clang-tidy.log
status=0
{
  "run-clang-tidy-$version" -p "$build" -j "$jobs" -quiet "$root/(src|tests|bench|fuzz|web)/" || status=$?
  "run-clang-tidy-$version" -p "$web/tidy" -j "$jobs" -quiet "$root/src/" || status=$?
  "run-clang-tidy-$version" -p "$windows/tidy" -j "$jobs" -quiet "$root/(src|tests|bench)/" || status=$?
} >"$report" 2>&1
findings=$(grep -E '^/.*: (warning|error):' "$report" | sort -u || true)
if [[ -n $findings || $status -ne 0 ]]; then
  grep -vE '^clang-tidy-[0-9]+ |^[0-9]+ warnings? generated|^Suppressed [0-9]+ warnings|^Use -header-filter|^Running clang-tidy' "$report" >&2 || true
  echo "lint: clang-tidy-$version found $(grep -c . <<<"$findings") finding(s)" >&2
  exit 1
fi
echo "lint: clang-tidy-$version: no findings (the browser's and the Windows platform's sources included)"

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
