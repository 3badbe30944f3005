#!/usr/bin/env bash
# Builds the Windows program with mingw-w64 (build-win/) and runs its tests as Windows programs
# under Wine. Wine gets its own prefix inside the build folder; its server is started and the prefix
# made before ctest, otherwise the first test waits on Wine's set-up or hangs. Extra arguments go to
# ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows-deps.sh
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DPELLORA_WERROR=ON \
  -DPELLORA_THREAD_CHECK=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake >/dev/null
cmake --build build-win

export WINEPREFIX=$PWD/build-win/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}  # no Mono or Gecko install prompts
export DISPLAY=${DISPLAY:-}
mkdir -p "$WINEPREFIX"
# A server an earlier run or a developer left for this prefix would make the persistent start fail.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
trap 'wineserver -k || true' EXIT
wineboot -i >/dev/null 2>&1
ctest --test-dir build-win --output-on-failure --timeout 600 "$@"
