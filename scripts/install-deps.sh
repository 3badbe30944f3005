#!/usr/bin/env bash
# Installs every package the build and the tests need, on Debian 12. Run as root. Does nothing
# when they are all installed already.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config python3 clang libclang-rt-14-dev
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev
  libbrotli-dev brotli libicu-dev
  # spell checking dictionaries of the web view
  hunspell-en-us
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick
  minisign openssl ca-certificates iproute2 util-linux coreutils dbus-x11 curl libglib2.0-bin
  openbox dbus python3-gi python3-dbus
  # Linux packages: the .deb (CPack, dpkg-shlibdeps) and its checks
  dpkg-dev fakeroot lintian appstream desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
