#!/usr/bin/env bash
# Installs what the Linux program needs, builds it and starts it. On a machine without a display
# it starts the program on a virtual display instead, saves a picture of its window in
# build/pellora-window.png and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

if has_display; then
  scripts/install-deps.sh run
else
  scripts/install-deps.sh run display
fi
# The benchmarks are for scripts/test.sh; the program needs none of their libraries.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORA_BENCH=OFF >/dev/null
cmake --build build --target pellora
has_display && exec build/pellora

picture=$PWD/build/pellora-window.png
scratch=$(mktemp -d)
xvfb=
program=
finish() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap finish EXIT

# Xvfb picks a free display number and writes it to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "pellora: the virtual display (Xvfb) did not start:" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$scratch/display")"
unset WAYLAND_DISPLAY

# A trial: the program keeps its settings, web data and cache in the scratch folder, so the
# user's own first start (with its launch page) is still to come.
mkdir -p "$scratch/config" "$scratch/data" "$scratch/cache"
XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache \
  build/pellora 2>"$scratch/pellora.log" &
program=$!

window=
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Pellora$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "pellora: no window showed on the virtual display; the program said:" >&2
  cat "$scratch/pellora.log" >&2
  exit 1
fi
sleep 8  # the page loads and is drawn
import -window "$window" "$picture"
cat >&2 <<MSG
pellora: this machine has no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the program
was started on a virtual display instead. A picture of its window is in
    $picture
On a machine with a display, scripts/run.sh starts it in a window of its own.
MSG
