#!/bin/sh
# Runs the command with an X display for Wine's windows: the caller's, else a private Xvfb on the
# first free number from 91 up, so tests that ctest runs side by side never share a screen. Xvfb
# itself tells a taken number (it exits) from one a killed server left behind (it takes it over).
set -u
own_display=""
if [ -z "${DISPLAY:-}" ]; then
  n=91
  while [ $n -lt 191 ] && [ -z "$own_display" ]; do
    Xvfb :$n -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    server=$!
    tries=0
    while [ ! -S /tmp/.X11-unix/X$n ] && kill -0 "$server" 2>/dev/null && [ $tries -lt 100 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    # A second more before the server counts as ours and ready: a socket a killed server left may
    # be there before this one gives up the number, and a Wine program that starts while the
    # server still sets itself up shows no window at all.
    sleep 1
    if [ -S /tmp/.X11-unix/X$n ] && kill -0 "$server" 2>/dev/null; then
      own_display=$server
      export DISPLAY=:$n
    else
      kill "$server" 2>/dev/null
      n=$((n + 1))
    fi
  done
  if [ -z "$own_display" ]; then
    echo "FAILED: Xvfb did not start on any display from :91 to :190"
    exit 1
  fi
fi
"$@"
status=$?
[ -n "$own_display" ] && kill "$own_display" 2>/dev/null
exit $status
