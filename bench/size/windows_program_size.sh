#!/usr/bin/env bash
# The size of the stripped Windows program, and the share the C++ library's locale, stream and
# file-system code takes of it. Builds nothing: run scripts/test-windows.sh (or build build-win/)
# first. Usage: bench/size/windows_program_size.sh [build-win/Pellora.exe]
#
# Measured (x86_64-w64-mingw32 g++ 12, MinSizeRel, static libstdc++), stripped bytes:
#   before: std::filesystem paths (their UTF-8 conversion), an ofstream    2,405,888
#   after:  UTF-8 std::string paths, Win32 calls at the system boundary    1,592,832
# The locale, iostream, fstream and std::filesystem members of libstdc++ (about 0.8 MB with their
# unwinding tables) are no longer linked in at all.
set -euo pipefail
cd "$(dirname "$0")/../.."
program=${1:-build-win/Pellora.exe}
[ -f "$program" ] || { echo "no $program: build the Windows program first" >&2; exit 1; }
stripped=$(mktemp --suffix=.exe)
map=$(mktemp --suffix=.map)
trap 'rm -f "$stripped" "$map"' EXIT
x86_64-w64-mingw32-strip -o "$stripped" "$program"
echo "stripped $(basename "$program"): $(stat -c %s "$stripped") bytes"

# The C++ library's members that the link pulled in, from a link map: relinking writes nothing
# but the map and a scratch program.
build=$(dirname "$program")
if command -v ninja >/dev/null && [ -f "$build/build.ninja" ]; then
  target=$(basename "$program" .exe)
  link=$(ninja -C "$build" -t commands "${target,,}" 2>/dev/null | tail -n 1 | sed 's/^: && //; s/ && :$//')
  if [ -n "$link" ]; then
    (cd "$build" && eval "${link/-o $target.exe/-o $stripped.linked -Wl,-Map=$map}") &&
      rm -f "$stripped.linked"
    echo "libstdc++ members linked in for locales, streams and std::filesystem:"
    grep -oE 'libstdc\+\+\.a\((([a-z0-9]+-)?w?(locale|fstream|[io]stream|sstream|ios|codecvt|fs_)[a-z0-9_-]*)\.o\)' "$map" |
      sort -u | sed 's/^/  /' || echo "  none"
  fi
fi
