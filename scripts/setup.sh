#!/usr/bin/env bash
# Installs the Debian packages Quarvel needs (only when something is missing),
# then configures and builds. Safe to run again: it is quick when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libimgui-dev libglfw3-dev libgl-dev libgl1-mesa-dri libstb-dev libfreetype-dev
  fonts-liberation fonts-dejavu-core libxlsxwriter-dev zlib1g-dev libzip-dev
  libpugixml-dev libxml2-dev libgsf-1-dev librsvg2-dev libcairo2-dev libpango1.0-dev libfontconfig-dev
  libtiff-dev libpng-dev libjpeg-dev libgtk-3-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool xclip curl xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ "$status" == ii* ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${QUARVEL_BUILD_TYPE:-Release}
build_dir=${QUARVEL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" ${QUARVEL_CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$(nproc)"
