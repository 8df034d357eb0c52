#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: only packages that are not yet installed are passed to apt-get.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config ccache
  # window program
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes
  # PDF tool: Qt PDF renders pages (in the worker) and shows the preview; qpdf writes
  qt6-pdf-dev qml6-module-qtquick-pdf libqpdf-dev
  libgl-dev
  # the policy pages' embedded web view, and the program's icon rendered from SVG
  qt6-webengine-dev qml6-module-qtwebengine qml6-module-qtwebchannel
  librsvg2-bin
  # codecs and containers
  libdeflate-dev zlib1g-dev libbz2-dev libjpeg62-turbo-dev libpng-dev
  libgif-dev libwebp-dev libtiff-dev libstb-dev libopenexr-dev libexif-dev
  libpugixml-dev libexpat1-dev
  # fonts shipped in the program's resources
  fonts-inter fonts-material-design-icons-iconfont
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev qml6-module-qttest time
  # independent readers and writers for the interop tests
  unzip zip p7zip-full python3 libjpeg-turbo-progs pngcheck
  python3-openpyxl libreoffice-calc-nogui
  qpdf poppler-utils img2pdf
  # the install test's validators, and dpkg-shlibdeps for `cpack --preset deb`
  desktop-file-utils appstream man-db groff-base dpkg-dev
  # gio, which the install test asks for the default opener of each type
  libglib2.0-bin
  # the window test's virtual display, window manager and property reader
  xvfb xauth openbox x11-utils
)

# `--fuzz` adds clang and its libFuzzer runtime, which only fuzz/run needs.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# `--desktop` adds what looking at the program as a user does takes beyond that:
# scripted input, and lintian for the Debian package.
if [ "${1:-}" = "--desktop" ]; then
  packages+=(xdotool lintian)
fi
# `--bench` adds the peer programs and sample photos that bench/run compares against.
if [ "${1:-}" = "--bench" ]; then
  packages+=(libvips-tools imagemagick gnome-backgrounds libimage-exiftool-perl ghostscript)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
