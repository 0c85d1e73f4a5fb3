#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a while.
#   fuzz/run.sh [seconds-per-target]    (default 60)
# Fails when a target finds a crash; the input is kept in fuzz/regressions/<target>/,
# which the unit tests replay. Corpora grow in fuzz/corpus-<target>/ (not committed).
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/fuzz
targets=(key_decoder line_input printer_channel renderer)

# The whole build with address and undefined-behaviour checks and checked containers (the
# fuzz preset), so that a fault inside the libraries is caught where it happens; with the
# first clang that offers std::source_location (Debian 12's default clang is 14).
cxx=clang++
for candidate in clang++-16 clang++-19 clang++-18 clang++-17 clang++-15; do
  if command -v "$candidate" >/dev/null; then
    cxx=$candidate
    break
  fi
done
(cd "$root" && cmake --preset fuzz -DCMAKE_CXX_COMPILER="$cxx" >/dev/null)
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

failed=()
for target in "${targets[@]}"; do
  corpus=$root/fuzz/corpus-$target
  found=$(mktemp -d)
  mkdir -p "$corpus"
  inputs=("$corpus" "$root/fuzz/seeds/$target")
  [[ -d $root/fuzz/regressions/$target ]] && inputs+=("$root/fuzz/regressions/$target")
  echo "=== $target: ${seconds}s"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
      -artifact_prefix="$found/" -print_final_stats=1 "${inputs[@]}"; then
    failed+=("$target")
  fi
  if compgen -G "$found/*" >/dev/null; then
    mkdir -p "$root/fuzz/regressions/$target"
    cp "$found"/* "$root/fuzz/regressions/$target/"
    echo "=== $target: kept $(cd "$found" && printf '%s ' *)in fuzz/regressions/$target/"
  fi
  rm -rf "$found"
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing found nothing in ${seconds}s per target"
