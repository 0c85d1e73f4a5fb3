#!/usr/bin/env bash
# Static analysis, failing on any finding:
# - clang-tidy (16 or later) with the checks of .clang-tidy over the program, the tests,
#   the benchmarks and the fuzzers, file by file in parallel, from a compile database of
#   its own (build/lint, configured with the matching clang);
# - shellcheck over the project's shell scripts.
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
  libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev libvterm-dev libcups2-dev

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

# The browser edition is left out: only emscripten's own compiler can parse it.
build=$root/build/lint
compiler=clang++-$version
command -v "$compiler" >/dev/null || compiler=clang++
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DNUMINO_TESTS=ON -DNUMINO_BENCH=ON -DNUMINO_FUZZ=ON >/dev/null

jobs=$(nproc)
report=$build/clang-tidy.log
status=0
"run-clang-tidy-$version" -p "$build" -j "$jobs" -quiet "$root/(src|tests|bench|fuzz)/" >"$report" 2>&1 || status=$?
findings=$(grep -E '^/.*: (warning|error):' "$report" | sort -u || true)
if [[ -n $findings || $status -ne 0 ]]; then
  grep -vE '^clang-tidy-[0-9]+ |^[0-9]+ warnings? generated|^Suppressed [0-9]+ warnings|^Use -header-filter|^Running clang-tidy' "$report" >&2 || true
  echo "lint: clang-tidy-$version found $(grep -c . <<<"$findings") finding(s)" >&2
  exit 1
fi
echo "lint: clang-tidy-$version: no findings"

scripts=(tools/*.sh bench/run.sh fuzz/run.sh .ci/run)
shellcheck --external-sources "${scripts[@]}"
echo "lint: shellcheck: no findings in ${#scripts[@]} scripts"
