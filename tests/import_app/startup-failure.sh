#!/usr/bin/env bash
# Starts the real program with the database client library unreachable (the loader finds an
# empty file of that name first, through LD_LIBRARY_PATH) on a private X server, and checks that it shows the
# start-up error box and no window, ends with exit code 1 once the box is closed, and writes
# no log file. Usage: startup-failure.sh PROGRAM
set -euo pipefail
. "$(dirname "$0")/private-display.sh"
program=$1
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/lib"
: > "$work/lib/libfbclient.so.2"

# The program writes its log beside its own file, so it runs from a copy in the work folder.
cp "$program" "$work/Dornesta"

start_private_display

LD_LIBRARY_PATH="$work/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$work/Dornesta" &
app=$!

box=""
for _ in $(seq 300); do
  box=$(xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null | head -n1 || true)
  [ -n "$box" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$box" ]; then
  echo "FAIL: no start-up error box"; kill "$app" 2>/dev/null; exit 1
fi
if xdotool search --onlyvisible --name 'Импорт на карти за профилактика' >/dev/null 2>&1; then
  echo "FAIL: the main window was shown"; kill "$app"; exit 1
fi
xdotool windowfocus --sync "$box" key Return
status=0
wait "$app" || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: exit code $status, expected 1"; exit 1; }
[ ! -e "$work/Dornesta.log" ] || { echo "FAIL: a log file was written"; exit 1; }
echo "start-up failure: box shown, exit code 1, no log"
