#!/usr/bin/env bash
# Makes a sample host database through the embedded engine (no server needed):
#   examples/make-sample-db.sh [database file]      (default: examples/sample.fdb)
# The tables come from host-schema.sql, the rows from sample-rows.sql. An existing file is
# never overwritten. As a user who is not root, either be in the group firebird or set
# FIREBIRD_LOCK to a folder you can write (the engine keeps its lock files there).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
db=${1:-$here/sample.fdb}
case "$db" in /*) ;; *) db=$PWD/$db ;; esac
if [ -e "$db" ]; then
  echo "make-sample-db: $db exists already; remove it first" >&2
  exit 1
fi

# The owner is the user the import logs in as, so it may read and write every table.
export ISC_USER=ZENALIT
unset ISC_PASSWORD
quoted=${db//\'/\'\'}
echo "CREATE DATABASE '$quoted' USER 'ZENALIT' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;" \
  | isql-fb -q -b
if ! isql-fb -q -b -ch WIN1251 -i "$here/host-schema.sql" "$db" \
  || ! isql-fb -q -b -ch WIN1251 -i "$here/sample-rows.sql" "$db"; then
  rm -f "$db"
  echo "make-sample-db: failed; nothing was left behind" >&2
  exit 1
fi
echo "make-sample-db: made $db"
