#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what lands there: the programs,
# the menu entry (valid for desktop-file-validate) and the icon in every size.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
expected=(bin/compactra bin/compactra-cli bin/compactra-pdf-worker share/applications/compactra.desktop
          share/icons/hicolor/scalable/apps/compactra.svg)
for size in 16 24 32 48 64 128 256 512; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/compactra.png")
done
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/compactra.desktop"
"$prefix/bin/compactra-cli" --version >/dev/null
echo "installed ${#expected[@]} files"
