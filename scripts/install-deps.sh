#!/usr/bin/env bash
# Installs every package the build and the tests need, on Debian 12. Run as root. Does nothing
# when they are all installed already.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config python3 clang libclang-rt-14-dev
  # libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev libsoup-3.0-dev glib-networking nlohmann-json3-dev
  libsodium-dev
  libbrotli-dev brotli libicu-dev
  # spell checking dictionaries of the web view
  hunspell-en-us
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick
  minisign openssl ca-certificates iproute2 util-linux coreutils dbus-x11 curl libglib2.0-bin
  openbox dbus python3-gi python3-dbus
  # Linux packages: the .deb (CPack, dpkg-shlibdeps) and its checks
  dpkg-dev fakeroot lintian appstream desktop-file-utils
  # the Windows build: cross compiler, Wine to run its tests, installer and signing tools; the
  # libraries it needs are built from Debian's source packages (scripts/build-windows-deps.sh)
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 nsis osslsigncode autoconf automake libtool
)

# The Windows libraries are built from Debian's source packages, so apt needs source lines. They
# copy the binary lines of the machine's own Debian sources (same mirror, suites and key).
src_list=/etc/apt/sources.list.d/pellora-deb-src.sources
need_src=0
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_src=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ $need_src -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing (installing needs root): ${missing[*]}" \
    "$([ $need_src -eq 1 ] && echo "Debian source lines")" >&2
  exit 1
fi
if [ $need_src -eq 1 ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$src_list"
  else
    cat >"$src_list" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  fi
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
apt-get install -y -qq --no-install-recommends "${missing[@]}"
