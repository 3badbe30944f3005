#!/bin/sh
# Runs the command with an X display for Wine's windows: the caller's, else a private Xvfb on a
# display number the server picks itself (-displayfd), so tests that ctest runs side by side
# never share a screen or race for one. The command starts once the server accepts clients.
set -u
own_display=""
if [ -z "${DISPLAY:-}" ]; then
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  own_display=$!
  tries=0
  while [ ! -s "$number_file" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  number=$(head -n 1 "$number_file")
  rm -f "$number_file"
  if [ -z "$number" ]; then
    echo "FAILED: Xvfb did not start"
    kill "$own_display" 2>/dev/null
    exit 1
  fi
  export DISPLAY=:$number
fi
"$@"
status=$?
[ -n "$own_display" ] && kill "$own_display" 2>/dev/null
exit $status
