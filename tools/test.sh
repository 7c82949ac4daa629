#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite. Exit status: the suite's.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh build -DDORNESTA_TESTS=ON
cd build
ctest --output-on-failure -j"$(nproc)"
