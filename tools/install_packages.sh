#!/bin/bash
# Installs the Debian packages the build and the tests need, only those missing,
# so a second call costs a second.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libwxgtk3.2-dev libssl-dev openssl zlib1g-dev portaudio19-dev
  libvorbisidec-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core xclip xdotool
  vorbis-tools sox clang libclang-rt-14-dev
  libhttp-parser-dev python3 curl libxml2-utils openbox libcairo2-dev clang-format
  libfontconfig-dev
  # Reads the settings folder's POSIX access list.
  libacl1-dev
  # Counts the file-system calls of a login storm (a test and bench/login_storm.py).
  strace
  # GTK draws its theme's check marks and other assets from SVG files; the
  # image loader for them is only recommended, so it is named here.
  librsvg2-common
  # Screen-reader mode: speech through speech-dispatcher, the screen
  # reader's switch on the accessibility bus; the panels' names and values on
  # that bus (ATK), and what the tests read them with. The tests start each
  # service themselves.
  speech-dispatcher libgtk-3-dev dbus at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
