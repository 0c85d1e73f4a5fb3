#!/usr/bin/env bash
# Installs what the tests need (Debian packages), then builds and runs every test three
# times: optimised, with AddressSanitizer and UndefinedBehaviorSanitizer, and with
# ThreadSanitizer; then runs each fuzzer briefly.
#   tools/test.sh [preset...]    only those presets' tests (test, asan, tsan, portable), no fuzzers
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-dev pkg-config libgtest-dev libgmock-dev
          libbenchmark-dev libvterm-dev faketime libfaketime libcups2-dev cups-daemon cups-client
          emscripten nodejs console-setup-linux python3 chromium chromium-driver python3-selenium
          firefox-esr)
source tools/ensure-packages.sh
# One LLVM release for the lint, the format check and the fuzzers of the full run (the
# console needs a clang of 15 or later, and clang-tidy 16 or later parses the tree): 16 on
# Debian 12, 19 on Debian 13.
if (($# == 0)); then
  llvm=$(first_known_package clang-tidy-16 clang-tidy-19)
  llvm=${llvm#clang-tidy-}
  packages+=(shellcheck "clang-tidy-$llvm" "clang-format-$llvm" "clang-$llvm" "libclang-rt-$llvm-dev"
             libncurses-dev)
fi
ensure_packages "${packages[@]}"

# Warnings fail the build here; NUMINO_WERROR=OFF shows them only (for a compiler whose
# new warnings this tree has not met yet).
werror=${NUMINO_WERROR:-ON}
if (($# == 0)); then
  echo "=== lint"
  bash tools/lint.sh
  bash tools/format.sh --check
fi

jobs=$(nproc)
passed=0
run_preset() {
  local preset=$1
  local reports="$PWD/build/$preset/sanitizer-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  echo "=== $preset build"
  cmake --preset "$preset" -DNUMINO_WERROR="$werror" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests"
  # Reports of the program itself (run by the end-to-end tests) land in files, so that a
  # report nobody printed still fails the run. A test that fails is run once more at once:
  # a few end-to-end tests still fail now and then on a machine loaded by two whole runs
  # side by side; the log keeps the first failure, and a second one fails the run.
  ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1" \
  UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1" \
  TSAN_OPTIONS="log_path=$reports/tsan:halt_on_error=1" \
    ctest --preset "$preset" -j "$jobs" --repeat until-pass:2 | tee "build/$preset/ctest.log"
  local count
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "build/$preset/ctest.log")
  passed=$((passed + ${count:-0}))
  if compgen -G "$reports/*" >/dev/null; then
    echo "Sanitizer reports in the $preset run:"
    cat "$reports"/*
    return 1
  fi
}

presets=("$@")
((${#presets[@]})) || presets=(test asan tsan)
for preset in "${presets[@]}"; do run_preset "$preset"; done

if (($# == 0)) && [[ -f fuzz/run.sh ]]; then
  echo "=== fuzzers"
  bash fuzz/run.sh 20
fi
echo "tests: $passed passed, 0 failed"
