#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the shell needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev
  libsecret-1-dev libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libicu-dev libbrotli-dev brotli
  libgtest-dev libgmock-dev
  # run
  glib-networking dbus dbus-x11 gnome-keyring xdg-utils fonts-dejavu-core
  # tests: display, window manager, secret store client, certificates, namespaces
  xvfb xauth openbox x11-utils xdotool imagemagick
  libsecret-tools openssl ca-certificates iproute2 util-linux procps
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
