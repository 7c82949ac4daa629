#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh build -DDORNESTA_TESTS=OFF
if [ -x build/Dornesta ]; then
  exec build/Dornesta "$@"
fi
echo "The window is not built yet: only the libraries and their tests exist so far."
