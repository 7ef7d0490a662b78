#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, skipping
# those already present. Runs apt-get only when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qtkeychain-qt6-dev
  libsqlite3-dev sqlite3 libcurl4-openssl-dev libpugixml-dev
  libfreexl-dev libzip-dev libxlsxwriter-dev libcpp-httplib-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-noto-cjk qt6-translations-l10n
  # The platform plugins of a real window, and the X server and the tool with
  # which a test reads a window's title as the window system holds it.
  xvfb x11-utils qt6-qpa-plugins
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
