#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: apt is skipped when everything is present already.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-tools-dev-tools
  libsqlite3-dev libfreexl-dev libxlsxwriter-dev libzip-dev zlib1g-dev
  libgtest-dev xvfb xauth fonts-wqy-microhei
  libreoffice-calc-nogui nodejs poppler-utils
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev
)

# One dpkg-query for all packages: a second ./run.sh must start quickly.
installed=" $(dpkg-query -W -f='${Package}:${Status}\n' "${PACKAGES[@]}" 2>/dev/null \
  | sed -n 's/:install ok installed$//p' | tr '\n' ' ')"
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tools="$here/node"
[ -d "$tools/node_modules/xlsx" ] && exit 0

# npm ships inside some Node.js builds and as its own Debian package with others.
if command -v node >/dev/null 2>&1 && ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm \
    || echo "npm unavailable: tests that use the npm package xlsx will be skipped"
fi

# The npm package `xlsx` serves the tests as an independent workbook reader.
if command -v npm >/dev/null 2>&1; then
  mkdir -p "$tools"
  (cd "$tools" && { [ -f package.json ] || echo '{"name":"qhfb-test-tools","private":true}' > package.json; } \
     && npm install --no-audit --no-fund --silent xlsx >/dev/null 2>&1) \
    || echo "npm package xlsx unavailable: tests that use it will be skipped"
fi
exit 0
