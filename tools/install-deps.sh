#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make run` need, when
# any is missing. Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config python3 rsync
  libwebkit2gtk-4.1-dev libsecret-1-dev nlohmann-json3-dev libgtest-dev libgmock-dev libgl1-mesa-dri
  xvfb x11-utils x11-apps xdotool jwm webkit2gtk-driver
  clang clang-format clang-tidy libclang-rt-14-dev g++-mingw-w64-x86-64-posix googletest wine wine64
  libhunspell-dev hunspell-en-us dbus python3-gi gir1.2-glib-2.0 at-spi2-core gir1.2-atspi-2.0
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
