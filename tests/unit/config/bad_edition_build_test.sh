#!/usr/bin/env bash
# Configures the project with each bad settings document and builds its edition: every build must
# fail, and its output must name the document and the key at fault.
set -u
src=$1 work=$2
cases=(
  "bad-width-type.json|windows[0].width"
  "bad-missing-identifier.json|identifier"
  "bad-unknown-key.json|windows[0].tittle"
  "bad-pubkey.json|plugins.updater.pubkey"
  "bad-version.json|version"
  "bad-syntax.json|not valid JSON"
)
status=0
for entry in "${cases[@]}"; do
  file=${entry%%|*} key=${entry#*|}
  edition=$src/tests/fixtures/editions/$file
  cmake -S "$src" -B "$work" -G Ninja -DPELLORA_GTK=OFF -DPELLORA_BENCH=OFF \
    -DPELLORA_EDITION="$edition" >"$work.configure.log" 2>&1 || { echo "configure failed"; cat "$work.configure.log"; exit 1; }
  if out=$(cmake --build "$work" --target pellora_edition 2>&1); then
    echo "FAIL: $file built"
    status=1
  elif ! grep -qF "$file" <<<"$out" || ! grep -qF "$key" <<<"$out"; then
    echo "FAIL: $file: the message does not name the document and \"$key\":"
    echo "$out" | tail -5
    status=1
  else
    echo "ok: $file -> $(grep -F 'error:' <<<"$out" | head -1)"
  fi
done
exit $status
