#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite twice: a normal build, then one
# with the address and undefined-behaviour sanitizers. Exit status: non-zero if either fails.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

tools/build.sh build -DDORNESTA_TESTS=ON
(cd build && ctest --output-on-failure -j"$jobs")

tools/build.sh build-asan -DDORNESTA_SANITIZE=ON -DDORNESTA_TESTS=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j"$jobs")

# A short run of every fuzz target on its corpus, so that a broken target is noticed.
tools/fuzz.sh "${DORNESTA_FUZZ_SECONDS:-15}"
