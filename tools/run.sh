#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample host database when there is none, and
# starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh build

# The embedded engine keeps its lock files in /tmp/firebird; a user who may not write there
# (not root, not in the group firebird) gets a lock folder of their own.
if [ "$(id -u)" -ne 0 ] && ! { [ -d /tmp/firebird ] && [ -w /tmp/firebird ]; } && [ -z "${FIREBIRD_LOCK:-}" ]; then
  export FIREBIRD_LOCK=/tmp/dornesta-fblock-$(id -u)
  mkdir -p "$FIREBIRD_LOCK"
fi

sample=$PWD/examples/sample.fdb
[ -e "$sample" ] || examples/make-sample-db.sh "$sample"
cat <<EOT
To try an import, enter these two paths in the window and press "Импорт":
  XML файл:   $PWD/examples/cards.xml
  База:       $sample
The log is written to $PWD/build/Dornesta.log.
EOT
exec build/Dornesta
