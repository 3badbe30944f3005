#!/usr/bin/env bash
# Installs what the build needs, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target pellora
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
pellora: this machine has no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window
cannot open here. The program is built at build/pellora. To try it on a virtual display:

    xvfb-run -a -s "-screen 0 1920x1080x24" build/pellora

and take a picture of the screen from another shell with
    DISPLAY=:99 import -window root shot.png   (use the display number xvfb-run chose)
MSG
  exit 1
fi
exec build/pellora
