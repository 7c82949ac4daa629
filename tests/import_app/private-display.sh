# Sourced by the tests that run the real program on an X server of their own.
# start_private_display: starts Xvfb on a display number nobody holds, waits until it answers,
# and points DISPLAY (and Qt) at it; its pid is left in xvfb_pid for the caller to end.
# Tests start side by side, so a number counts as ours only once its lock file names our server:
# another test's server that took the number a moment earlier would otherwise answer for it.
start_private_display() {
  local display=$(( 200 + $$ % 500 ))
  while :; do
    while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    # -noreset: the server would reset when xdpyinfo below leaves, and turn away a program
    # connecting during the reset.
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 & xvfb_pid=$!
    local ours=""
    for _ in $(seq 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if [ "$(tr -d ' \n' < "/tmp/.X$display-lock" 2>/dev/null)" = "$xvfb_pid" ] &&
         xdpyinfo -display ":$display" >/dev/null 2>&1; then
        ours=1; break
      fi
      sleep 0.1
    done
    [ -n "$ours" ] && break
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null
    display=$((display + 1))
    [ "$display" -lt 1300 ] || { echo "no X server could be started" >&2; return 1; }
  done
  export DISPLAY=":$display"
  unset QT_QPA_PLATFORM
  # The program is ended from outside or ends with an error box; leaks are the unit tests' concern.
  export ASAN_OPTIONS=detect_leaks=0
}
