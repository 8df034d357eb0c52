#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what lands there: the programs
# and the PDF worker they find in libexec, the menu entry (valid for
# desktop-file-validate) that makes the program nobody's default opener, the file
# managers' "Compress with Compactra" actions, the icon in every size, the AppStream
# metainfo (valid for appstreamcli), the package's copyright and changelog, and the
# CLI's manual page, which must render without a single groff warning.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
metainfo=share/metainfo/com.varnholt.Compactra.metainfo.xml
manual=share/man/man1/compactra-cli.1.gz
window_manual=share/man/man1/compactra.1.gz
servicemenu=share/kio/servicemenus/compactra-compress.desktop
expected=(bin/compactra bin/compactra-cli libexec/compactra/compactra-pdf-worker share/applications/compactra.desktop
          "$servicemenu" share/nemo/actions/compactra-compress.nemo_action
          share/doc/compactra/copyright share/doc/compactra/changelog.gz
          share/icons/hicolor/scalable/apps/compactra.svg "$metainfo" "$manual" "$window_manual")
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
for page in "$manual" "$window_manual"; do
  warnings=$(zcat "$prefix/$page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
done
# Every tool the CLI knows is described in its manual page.
tools=$("$prefix/bin/compactra-cli" --help | sed -n 's/^Tools: //p')
page=$(MANWIDTH=100 man -l "$prefix/$manual" 2>/dev/null)
for tool in $tools; do
  grep -qE "^ {7}$tool( |$)" <<<"$page" || { echo "the manual page does not describe the tool $tool" >&2; exit 1; }
done
"$prefix/bin/compactra-cli" --version >/dev/null
# The worker is no command of its own.
[ ! -e "$prefix/bin/compactra-pdf-worker" ] || { echo "the PDF worker is installed as a command" >&2; exit 1; }

# The installed programs find the worker: a one-page PDF through the installed CLI.
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj' \
  'trailer << /Root 1 0 R >>' '%%EOF' >"$work/broken.pdf"
qpdf "$work/broken.pdf" "$work/page.pdf" 2>/dev/null || [ $? -eq 3 ]
(cd "$work" && "$prefix/bin/compactra-cli" pdf --quiet page.pdf) || { echo "the installed CLI ran no PDF job" >&2; exit 1; }

# `compactra --help` and `--version` answer without a display; the changelog's
# latest entry is the program's version.
grep -q '^Usage: compactra' <<<"$(env -u DISPLAY "$prefix/bin/compactra" --help)" ||
  { echo "compactra --help gave no usage" >&2; exit 1; }
zcat "$prefix/share/doc/compactra/changelog.gz" >"$work/changelog"
[ "compactra $(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(env -u DISPLAY "$prefix/bin/compactra" --version)" ] ||
  { echo "the changelog's version is not the program's" >&2; exit 1; }

# Installed on the data path, the program changes no default opener: for every type
# the actions offer, folders included, gio names the same default with it as without
# it, and it is registered for none of them.
grep -q '^MimeType=' "$prefix/share/applications/compactra.desktop" &&
  { echo "the menu entry names types to open" >&2; exit 1; }
# GLib reads the types of installed entries from the cache that the package's trigger
# writes, and takes only entries whose program is on the path.
mkdir -p "$work/data" "$work/config"
update-desktop-database "$prefix/share/applications"
gio_mime() {
  env PATH="$prefix/bin:$PATH" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS=/etc/xdg \
    XDG_DATA_DIRS="$1" gio mime "$2" 2>&1
}
types=$(sed -n 's/^MimeType=//p' "$prefix/$servicemenu" | tr ';' ' ')
[ -n "$types" ] || { echo "the service menu names no type" >&2; exit 1; }
for type in $types; do
  without=$(gio_mime /usr/local/share:/usr/share "$type")
  with=$(gio_mime "$prefix/share:/usr/local/share:/usr/share" "$type")
  [ "${with%%$'\n'*}" = "${without%%$'\n'*}" ] || { echo "installing changes the default for $type: $with" >&2; exit 1; }
  ! grep -q compactra <<<"$with" || { echo "registered for $type: $with" >&2; exit 1; }
done
echo "installed ${#expected[@]} files; no default opener changed for $(wc -w <<<"$types") types"
