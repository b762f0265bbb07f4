#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config mold
  libwxgtk3.2-dev portaudio19-dev libsndfile1-dev libmp3lame-dev
  libtinyxml-dev libcurl4-openssl-dev libsqlite3-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev fonts-liberation
  librubberband-dev
  xvfb xauth lame sox rubberband-cli xdotool
  libasound2-dev libglib2.0-dev
  libsecret-1-dev dbus gnome-keyring
  libcdio-dev libcdio-paranoia-dev libburn-dev
  openssl python3 curl
  desktop-file-utils xdg-utils shared-mime-info libglib2.0-bin
  # bench only: the restoration benches render MIDI pieces of Debian
  # packages with a software synthesizer and speak with a speech synthesizer
  # at run time
  fluidsynth timgm6mb-soundfont openttd-openmsx planetblupi-music-midi espeak-ng
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
