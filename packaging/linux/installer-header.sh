#!/bin/sh
# Pellora per-user installer: a shell script followed by a gzip-compressed tar payload. It installs
# or replaces the program under ~/.local/opt/pellora and puts its desktop entry and icons under
# ~/.local/share (XDG_DATA_HOME). The configuration folder is never touched.
#
#   pellora-VERSION-linux-x86_64.run [--passive | --silent]
#
#   (nothing)   says what it will do and, on a terminal, asks before going on
#   --passive   no questions, progress on standard error (how the program starts it after quit)
#   --silent    no questions and no output but errors (--quiet is the same)
#
# Each version is unpacked into a new folder ~/.local/opt/.pellora-VERSION-XXXXXX beside the
# installed one; ~/.local/opt/pellora is a symbolic link that is then swapped for one pointing at
# the new folder in a single rename, so a failure at any point (damaged file, full disk) leaves the
# installed program as it was. The payload is read from "$0" by offset, which works when the file
# is started by path or as /dev/fd/N (a memory file reopened through its descriptor).
set -u
umask 022

VERSION='@VERSION@'
PAYLOAD_OFFSET=@OFFSET@
PAYLOAD_SIZE=@SIZE@
PAYLOAD_SHA256='@SHA256@'
APP_ID='com.pellora.desktop'
WAIT_SECONDS=60

mode=ask
for arg in "$@"; do
  case $arg in
    --passive) mode=passive ;;
    --silent | --quiet) mode=silent ;;
    --version) echo "$VERSION"; exit 0 ;;
    --help | -h) sed -n '6,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "pellora-installer: unknown option '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

say() { [ "$mode" = silent ] || printf 'pellora-installer: %s\n' "$*" >&2; }
die() { printf 'pellora-installer: %s\n' "$*" >&2; exit 1; }

self=$0
[ -r "$self" ] || die "cannot read the installer file itself ($self)"
[ -n "${HOME:-}" ] && [ -d "$HOME" ] || die "HOME does not name a folder"

opt="$HOME/.local/opt"
target="$opt/pellora"
data="${XDG_DATA_HOME:-}"
case $data in /*) ;; *) data="$HOME/.local/share" ;; esac
bin="$HOME/.local/bin"

if [ "$mode" = ask ] && [ -t 0 ]; then
  printf 'Install Pellora %s into %s? [Y/n] ' "$VERSION" "$target" >&2
  read -r answer || answer=n
  case $answer in '' | [Yy]*) ;; *) die "nothing was installed" ;; esac
fi

payload() { tail -c "+$((PAYLOAD_OFFSET + 1))" "$self" | head -c "$PAYLOAD_SIZE"; }

say "installing Pellora $VERSION into $target"
sum=$(payload | sha256sum) || die "cannot read the installer file"
[ "${sum%% *}" = "$PAYLOAD_SHA256" ] || die "the installer file is damaged (checksum mismatch); nothing was changed"

mkdir -p "$opt" || die "cannot create $opt"
opt=$(cd "$opt" && pwd -P) || die "cannot enter $opt"
target="$opt/pellora"

new=''
link=''
committed=no
cleanup() {
  [ -n "$link" ] && rm -f "$link"
  [ "$committed" = no ] && [ -n "$new" ] && rm -rf "$new"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

new=$(mktemp -d "$opt/.pellora-$VERSION-XXXXXX") || die "cannot create a folder in $opt"
say "unpacking into $new"
payload | tar -xzf - -C "$new" --no-same-owner ||
  die "could not unpack the program (is the disk full?); the installed program is unchanged"
[ -x "$new/pellora" ] || die "the installer file holds no program; the installed program is unchanged"
chmod 755 "$new" || die "cannot set the permissions of $new"

# A running Pellora keeps using its files; replacing them under it is avoided, so wait for every
# process whose program lives in the install folder to end.
running() {
  for exe in /proc/[0-9]*/exe; do
    path=$(readlink "$exe" 2>/dev/null) || continue
    case ${path%' (deleted)'} in "$opt"/.pellora-*/pellora | "$target"/pellora) return 0 ;; esac
  done
  return 1
}
waited=0
while running; do
  [ "$waited" -eq 0 ] && say "waiting for Pellora to end"
  [ "$waited" -ge "$((WAIT_SECONDS * 5))" ] &&
    die "Pellora is still running; close it and start the installer again"
  sleep 0.2
  waited=$((waited + 1))
done

# Desktop entry and icons first: they name the stable path $target/pellora, so writing them before
# the swap is harmless, and a failure here still leaves the old program in place.
mkdir -p "$data/applications" || die "cannot create $data/applications"
entry="$data/applications/$APP_ID.desktop"
# A path with blanks or other reserved characters is quoted as desktop entries require: inside
# the quotes " ` $ and \ take a backslash, and every backslash is doubled once more for the
# file's own string escaping.
exec_line="$target/pellora"
case $exec_line in
  *[[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`=]*)
    exec_line=\"$(printf '%s' "$exec_line" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g')\" ;;
esac
while IFS= read -r line; do
  case $line in
    Exec=*) printf 'Exec=%s\n' "$exec_line" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$new/share/applications/$APP_ID.desktop.in" > "$entry.new" &&
  mv -f "$entry.new" "$entry" || { rm -f "$entry.new"; die "cannot write $entry"; }
for icon in "$new"/share/icons/hicolor/*/apps/"$APP_ID.png"; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  dir="$data/icons/hicolor/$size/apps"
  mkdir -p "$dir" && cp "$icon" "$dir/$APP_ID.png.new" && mv -f "$dir/$APP_ID.png.new" "$dir/$APP_ID.png" ||
    { rm -f "$dir/$APP_ID.png.new"; die "cannot write the icon $dir/$APP_ID.png"; }
done

# The swap: one rename of a new link over the old one.
old=''
if [ -L "$target" ]; then
  old=$(readlink "$target")
elif [ -e "$target" ]; then
  old=".pellora-replaced-$$"
  mv -T "$target" "$opt/$old" || die "cannot move the old $target aside"
fi
link="$opt/.pellora-link-$$"
ln -s "$(basename "$new")" "$link" || die "cannot create a link in $opt"
mv -T "$link" "$target" || die "cannot replace $target; the installed program is unchanged"
link=''
committed=yes
case $old in .pellora-*) rm -rf "${opt:?}/$old" ;; esac
# Folders of installs that never finished.
for left in "$opt"/.pellora-*; do
  [ "$left" = "$new" ] || [ ! -d "$left" ] || rm -rf "$left"
done

if mkdir -p "$bin" 2>/dev/null; then
  ln -sfn "$target/pellora" "$bin/.pellora-$$" && mv -T "$bin/.pellora-$$" "$bin/pellora" ||
    rm -f "$bin/.pellora-$$"
fi
command -v update-desktop-database >/dev/null 2>&1 &&
  update-desktop-database -q "$data/applications" 2>/dev/null
say "Pellora $VERSION installed in $target"
exit 0
