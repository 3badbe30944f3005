#!/usr/bin/env bash
# Installs what the build and tests need, builds everything with warnings as errors and runs every
# test: unit tests and the end-to-end tests (which need root: they run the program in a private
# network and mount namespace); then the Windows program's tests under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh  # every group: build, tests, Linux packages, the Windows build
# The benchmarks too, should scripts/run.sh have configured build/ without them; the thread check
# on, so that a window function called off the event-loop thread stops the test that did it.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORA_WERROR=ON \
  -DPELLORA_THREAD_CHECK=ON -DPELLORA_BENCH=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600 "$@"
scripts/test-windows.sh
