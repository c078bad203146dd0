#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: apt is skipped when everything is present already. Works on a machine that has
# none, some or all of the packages; says what it installs; any failure prints its reason.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-tools-dev-tools qt6-translations-l10n
  libsqlite3-dev libfreexl-dev libxlsxwriter-dev libzip-dev zlib1g-dev
  libgtest-dev xvfb xauth fonts-wqy-microhei xdotool
  libreoffice-calc-nogui nodejs poppler-utils
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev file
)

fail() {
  echo "install-deps: $*" >&2
  exit 1
}

command -v dpkg-query >/dev/null 2>&1 || fail "dpkg-query not found: this script needs Debian 12 (or a derivative)"

# One dpkg-query for all packages: a second ./run.sh must start quickly. dpkg-query exits 1 when
# any package is unknown to dpkg; that is an answer here, not a failure, so its status is ignored
# and only its output is read.
status_lines="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)"
installed=" $(printf '%s\n' "$status_lines" | awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' \
  | sed 's/:.*//' | tr '\n' ' ')"
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

# Root or sudo only when something must be installed: a user without sudo can build once root has
# installed everything. apt waits for a running apt (an upgrade after boot) instead of failing.
SUDO=""
apt_get() {
  if [ "$(id -u)" -ne 0 ] && [ -z "$SUDO" ]; then
    command -v sudo >/dev/null 2>&1 \
      || fail "not root and sudo is missing: run this once as root to install ${missing[*]:-npm}"
    SUDO="sudo"
  fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
  apt_get update -qq || fail "apt-get update failed (is a Debian mirror configured and reachable?)"
  apt_get install -y -qq --no-install-recommends "${missing[@]}" \
    || fail "apt-get install failed for: ${missing[*]}"
  echo "install-deps: done"
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tools="$here/node"
[ -d "$tools/node_modules/xlsx" ] && exit 0

# npm ships inside some Node.js builds and as its own Debian package with others.
if command -v node >/dev/null 2>&1 && ! command -v npm >/dev/null 2>&1; then
  echo "install-deps: installing npm"
  apt_get install -y -qq --no-install-recommends npm \
    || echo "install-deps: npm unavailable: tests that use the npm package xlsx will be skipped"
fi

# The npm package `xlsx` serves the tests as an independent workbook reader.
if command -v npm >/dev/null 2>&1; then
  echo "install-deps: installing the npm package xlsx (test tool) into scripts/node"
  mkdir -p "$tools"
  npm_log="$(mktemp)"
  (cd "$tools" && { [ -f package.json ] || echo '{"name":"qhfb-test-tools","private":true}' > package.json; } \
     && npm install --no-audit --no-fund --loglevel=error xlsx >"$npm_log" 2>&1) \
    || { echo "install-deps: npm package xlsx unavailable: tests that use it will be skipped; npm says:"
         { grep -m 3 'ERR' "$npm_log" || tail -n 3 "$npm_log"; } | sed 's/^/install-deps:   /' || true; }
  rm -f "$npm_log"
fi
exit 0
