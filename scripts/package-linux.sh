#!/usr/bin/env bash
# Builds the Linux release packages and checks them:
#   <build>/packaging/dist/pellora_<version>_amd64.deb          for apt-get / dpkg (system-wide)
#   <build>/packaging/dist/pellora-<version>-linux-x86_64.run   per-user installer, the update artefact
#
#   scripts/package-linux.sh [build folder, default build-release]
#
# The .deb is made by CPack (dependencies by dpkg-shlibdeps, program stripped); lintian,
# appstreamcli and desktop-file-validate must pass. Signing the per-user installer and writing
# the update feed is a separate step with tools/make-feed (README, "Releasing an update").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORA_WERROR=ON \
  -DPELLORA_BENCH=OFF >/dev/null
nice -n 10 cmake --build "$build" -j "${JOBS:-2}" --target pellora pellora-user-installer \
  pellora-package-files
(cd "$build" && cpack -G DEB --config CPackConfig.cmake)

version=$(sed -n 's/^project(pellora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="$build/packaging/dist/pellora_${version}_amd64.deb"
run="$build/packaging/dist/pellora-${version}-linux-x86_64.run"
packaging/linux/check-package.sh "$deb"
echo
echo "Debian package:     $deb"
echo "per-user installer: $run"
