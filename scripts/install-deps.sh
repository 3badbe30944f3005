#!/usr/bin/env bash
# Installs the packages of the named groups on Debian 12, every group when none is named. Run as
# root. Does nothing when they are all installed already.
#   run      building and running the Linux program
#   display  a virtual display, for trying the program where there is none (scripts/run.sh)
#   test     the tests, benchmarks and Linux packages
#   windows  the Windows build and its tests under Wine (and Debian's source lines, from which
#            its libraries are built)
set -euo pipefail

declare -A groups
groups[run]="
  build-essential cmake ninja-build pkg-config python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev libsoup-3.0-dev glib-networking nlohmann-json3-dev
  libsodium-dev libbrotli-dev brotli ca-certificates
  googletest libgtest-dev libgmock-dev
  hunspell-en-us"
# (GoogleTest is a header and source package that configuring the build looks for; the spelling
# dictionaries are the web view's.)
groups[display]="xvfb xdotool imagemagick"
groups[test]="
  clang libclang-rt-14-dev libicu-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick
  minisign openssl iproute2 util-linux coreutils dbus-x11 curl libglib2.0-bin
  openbox dbus python3-gi python3-dbus
  dpkg-dev fakeroot lintian appstream desktop-file-utils"
# The cross compiler, Wine to run its tests, installer and signing tools; the libraries it needs
# are built from Debian's source packages (scripts/build-windows-deps.sh).
groups[windows]="
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 nsis osslsigncode autoconf automake libtool"

wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=(run display test windows)
packages=()
need_src=0
for group in "${wanted[@]}"; do
  if [ -z "${groups[$group]+set}" ]; then
    echo "install-deps: no group \"$group\" (run, display, test, windows)" >&2
    exit 2
  fi
  # shellcheck disable=SC2206  # the lists are words
  packages+=(${groups[$group]})
done

# The Windows libraries are built from Debian's source packages, so apt needs source lines. They
# copy the binary lines of the machine's own Debian sources (same mirror, suites and key).
src_list=/etc/apt/sources.list.d/pellora-deb-src.sources
if [[ " ${wanted[*]} " == *" windows "* ]] &&
  ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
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
