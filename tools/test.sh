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
# intercept_tls_get_addr=0: with it on, this runtime guesses the bounds of a thread's dynamic TLS
# block from the 16 bytes in front of it whenever the block starts 16 bytes into a page. Under
# the sanitizer's allocator those bytes are a chunk header, so the leak check at exit scans from
# an address such as 0x4f9 and dies ("Tracer caught signal 11") whenever the main thread has
# touched thread-local data of the dlopen'ed database engine and the block lands there. Without
# the interception nothing is lost: the dynamic linker allocates those blocks, and the leak check
# counts what the dynamic linker allocates as reachable.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j"$jobs")

# A short run of every fuzz target on its corpus, so that a broken target is noticed.
tools/fuzz.sh "${DORNESTA_FUZZ_SECONDS:-15}"
