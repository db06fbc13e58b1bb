#!/usr/bin/env bash
# Installs, with apt-get, whatever the build needs and is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libcli11-dev
          libbenchmark-dev libfreetype-dev libpng-dev
          nlohmann-json3-dev fonts-dejavu-core fonts-dejavu-extra zlib1g-dev libisal-dev)
# "setup.sh fuzz": also what the fuzz targets need (clang with libFuzzer).
if [ "${1:-}" = fuzz ]; then packages+=(clang); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
