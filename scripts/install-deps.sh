#!/usr/bin/env bash
# Installs the Debian packages korvabine needs to build, run and test; does nothing when all are present.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ pkg-config ccache mold clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-image-formats-plugins
  libarchive-dev liblzma-dev libssh-dev qtkeychain-qt6-dev zlib1g-dev libicu-dev libxcb1-dev
  openssh-server openssh-sftp-server sshfs python3-pyftpdlib zip unzip p7zip-full libarchive-tools
  arj unalz xorriso libarchive-zip-perl
  xvfb xdotool dbus-daemon openbox
  fuse3 exfat-fuse exfatprogs fusefat dosfstools
  adwaita-icon-theme
  trash-cli libglib2.0-bin
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
