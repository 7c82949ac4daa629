#!/usr/bin/env bash
# Starts the real program on a private X server, first without a window manager and then under
# openbox, and checks where its window stands and how big it is, as the X server has it:
# without a frame the client area is 589 x 346 at 665,312; under a window manager the frame
# is 589 x 346 with its top-left corner at 665,312, and the client area is what the frame
# leaves inside it. Usage: window-frame.sh PROGRAM
set -euo pipefail
. "$(dirname "$0")/private-display.sh"
program=$1
work=$(mktemp -d)
xvfb_pid="" wm_pid="" app_pid=""
stop() { # pid...: ends the processes this script started
  for pid in "$@"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  return 0
}
cleanup() {
  stop "$app_pid" "$wm_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# The program writes its log beside its own file, so it runs from a copy in the work folder.
cp "$program" "$work/Dornesta"

start_private_display
export XDG_RUNTIME_DIR="$work"
mkdir -p "$work/home"
chmod 700 "$work"

# "x y width height" of a window on the screen, its border included.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2} /Border width/ {b = $3} END {print x, y, w + 2 * b, h + 2 * b}'
}
# The top-level window that holds the given one: the window manager's frame, or the window itself.
frame_of() {
  local w=$1 tree
  while tree=$(xwininfo -tree -id "$w") && ! grep -q 'Parent window id: .*(the root window)' <<<"$tree"; do
    w=$(sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")
  done
  echo "$w"
}

# check LABEL FRAME CLIENT: starts the program and waits until its frame and client area are
# as expected, then ends it. CLIENT "inside" stands for the frame less the extents the window
# manager announces (_NET_FRAME_EXTENTS), which must not be empty.
check() {
  local label=$1 want_frame=$2 want_client=$3 wid="" frame="" client="" expected=$3 extents=""
  "$work/Dornesta" >"$work/program.out" 2>&1 & app_pid=$!
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --pid "$app_pid" --name '^Импорт на карти за профилактика$' 2>/dev/null | head -n1 || true)
    if [ -n "$wid" ]; then
      frame=$(geometry "$(frame_of "$wid")")
      client=$(geometry "$wid")
      if [ "$want_client" = inside ]; then
        # left, right, top, bottom
        extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.* = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p')
        read -r l r t b <<<"${extents:-0 0 0 0}"
        expected="$((665 + l)) $((312 + t)) $((589 - l - r)) $((346 - t - b))"
      fi
      [ "$frame" = "$want_frame" ] && [ "$client" = "$expected" ] && { [ "$want_client" != inside ] || [ -n "$extents" ]; } && break
    fi
    sleep 0.1
  done
  stop "$app_pid"; app_pid=""
  if [ -z "$wid" ]; then echo "FAIL ($label): no window"; cat "$work/program.out"; exit 1; fi
  if [ "$want_client" = inside ] && [ -z "$extents" ]; then echo "FAIL ($label): no frame extents"; exit 1; fi
  [ "$frame" = "$want_frame" ] || { echo "FAIL ($label): frame $frame, expected $want_frame"; exit 1; }
  [ "$client" = "$expected" ] || { echo "FAIL ($label): client area $client, expected $expected"; exit 1; }
  echo "$label: frame $frame, client area $client"
}

check "no window manager" "665 312 589 346" "665 312 589 346"

HOME="$work/home" openbox >"$work/openbox.out" 2>&1 & wm_pid=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "FAIL: openbox did not start"; cat "$work/openbox.out"; exit 1; }

check "openbox" "665 312 589 346" inside
