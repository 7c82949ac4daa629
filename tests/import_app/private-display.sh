# Sourced by the tests that run the real program on an X server of their own.
# start_private_display: starts Xvfb on a display number nobody holds, waits until it answers,
# and points DISPLAY (and Qt) at it; its pid is left in xvfb_pid for the caller to end.
start_private_display() {
  local display=$(( 200 + $$ % 500 ))
  while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb_pid=$!
  for _ in $(seq 100); do xdpyinfo -display ":$display" >/dev/null 2>&1 && break; sleep 0.1; done
  export DISPLAY=":$display"
  unset QT_QPA_PLATFORM
  # The program is ended from outside or ends with an error box; leaks are the unit tests' concern.
  export ASAN_OPTIONS=detect_leaks=0
}
