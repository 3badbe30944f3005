#!/usr/bin/env bash
# Checks a built .deb the way a distribution would: lintian shows no error, and the desktop entry
# and AppStream metainfo inside the package pass their validators.
#   packaging/linux/check-package.sh build/packaging/dist/pellora_1.0.1_amd64.deb
set -euo pipefail
deb=${1:?usage: check-package.sh PACKAGE.deb}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$root"/usr/share/metainfo/com.pellora.desktop.metainfo.xml
echo "== desktop-file-validate"
desktop-file-validate "$root"/usr/share/applications/com.pellora.desktop.desktop
echo "== the package's dependencies (dpkg-shlibdeps)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libsoup-3.0-0 libsodium23; do
  grep -q "$lib" <<<"$depends" || { echo "the package does not depend on $lib" >&2; exit 1; }
done
echo "package checks passed"
