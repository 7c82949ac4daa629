#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on its corpus for the given number
# of seconds (default 20). Findings are written to build-fuzz/findings/ and fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDORNESTA_WERROR=ON -DDORNESTA_SANITIZE=ON -DDORNESTA_TESTS=OFF -DDORNESTA_FUZZ=ON >/dev/null
targets=$(sed -n 's/^dornesta_fuzz_target(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
cmake --build "$dir" -j"$(nproc)" --target $targets
mkdir -p "$dir/findings"
for t in $targets; do
  corpus=fuzz/corpus/${t#fuzz_}
  work="$dir/corpus/${t#fuzz_}"
  mkdir -p "$work"
  dict=()
  [ -f "fuzz/${t#fuzz_}.dict" ] && dict=(-dict="fuzz/${t#fuzz_}.dict")
  echo "fuzz: $t for ${seconds}s"
  "$dir/fuzz/$t" -max_total_time="$seconds" -artifact_prefix="$dir/findings/$t-" "${dict[@]}" \
    -print_final_stats=1 "$work" "$corpus" 2>&1 | grep -E '^(stat::number_of_executed_units|==|SUMMARY)' || true
  if ls "$dir/findings/$t-"* >/dev/null 2>&1; then
    echo "fuzz: $t found a failure: $(ls "$dir/findings/$t-"*)" >&2
    exit 1
  fi
done
