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

# The whole build with address and undefined-behaviour checks and checked containers, so
# that a fault inside the libraries is caught where it happens.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ -DNUMINO_FUZZ=ON -DNUMINO_TESTS=OFF \
  -DNUMINO_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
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
    echo "=== $target: kept $(ls "$found" | tr '\n' ' ')in fuzz/regressions/$target/"
  fi
  rm -rf "$found"
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing found nothing in ${seconds}s per target"
