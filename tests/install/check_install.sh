#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what lands there: the programs,
# the menu entry (valid for desktop-file-validate), the icon in every size, the
# AppStream metainfo (valid for appstreamcli) and the CLI's manual page, which must
# render without a single groff warning.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
metainfo=share/metainfo/com.varnholt.Compactra.metainfo.xml
manual=share/man/man1/compactra-cli.1.gz
expected=(bin/compactra bin/compactra-cli bin/compactra-pdf-worker share/applications/compactra.desktop
          share/icons/hicolor/scalable/apps/compactra.svg "$metainfo" "$manual")
for size in 16 24 32 48 64 128 256 512; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/compactra.png")
done
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/compactra.desktop"
appstreamcli validate --no-net "$prefix/$metainfo"
# The metainfo launches the menu entry that was installed beside it.
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$prefix/$metainfo")
[ -s "$prefix/share/applications/$launchable" ] || { echo "metainfo launches a missing entry: $launchable" >&2; exit 1; }
warnings=$(zcat "$prefix/$manual" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
[ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
# Every tool the CLI knows is described in its manual page.
tools=$("$prefix/bin/compactra-cli" --help | sed -n 's/^Tools: //p')
page=$(MANWIDTH=100 man -l "$prefix/$manual" 2>/dev/null)
for tool in $tools; do
  grep -qE "^ {7}$tool( |$)" <<<"$page" || { echo "the manual page does not describe the tool $tool" >&2; exit 1; }
done
"$prefix/bin/compactra-cli" --version >/dev/null
echo "installed ${#expected[@]} files"
