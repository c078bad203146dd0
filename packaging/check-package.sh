#!/usr/bin/env bash
# Checks what `cmake --install` lays out and what `cpack -G DEB` packs, for a built tree, and
# runs lintian on the package (installs lintian when it is missing).
# Usage: packaging/check-package.sh [BUILD_DIR]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

if ! command -v lintian >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "check-package: installing lintian"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends lintian >/dev/null \
    || fail "lintian is missing and could not be installed"
fi

files=(
  usr/bin/qinghe-fenban
  usr/bin/qhfb
  usr/share/applications/qinghe-fenban.desktop
  usr/share/mime/packages/qinghe-fenban.xml
  usr/share/icons/hicolor/scalable/apps/qinghe-fenban.svg
  usr/share/doc/qinghe-fenban/copyright
  usr/share/doc/qinghe-fenban/changelog.gz
)
for s in 16 22 24 32 48 64 128 256; do files+=("usr/share/icons/hicolor/${s}x${s}/apps/qinghe-fenban.png"); done

# The install tree.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
for f in "${files[@]}"; do [ -s "$work/root/$f" ] || fail "install tree lacks $f"; done
for f in usr/bin/qinghe-fenban usr/bin/qhfb; do [ -x "$work/root/$f" ] || fail "$f is not executable"; done
"$work/root/usr/bin/qinghe-fenban" --version | grep -q '^qinghe-fenban ' || fail "qinghe-fenban --version failed"
desktop="$work/root/usr/share/applications/qinghe-fenban.desktop"
desktop-file-validate "$desktop" || fail "desktop entry rejected"
main_categories="$(sed -n 's/^Categories=//p' "$desktop" | tr ';' '\n' \
  | grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)"
[ "$main_categories" = 1 ] || fail "the desktop entry has $main_categories main categories, not one"
mkdir -p "$work/mime/packages"
cp "$work/root/usr/share/mime/packages/qinghe-fenban.xml" "$work/mime/packages/"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "MIME package rejected"
grep -q 'application/x-qinghe-fenban' "$work/mime/globs2" || fail "MIME glob missing"
# A PNG's width and height are the big-endian words at bytes 16 and 20.
for s in 16 22 24 32 48 64 128 256; do
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$work/root/usr/share/icons/hicolor/${s}x${s}/apps/qinghe-fenban.png")
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "icon ${s}x${s} is ${w}x${h}"
done

# The package.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >/dev/null)
deb="$(ls "$work"/deb/*.deb)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' > "$work/contents"
for f in "${files[@]}"; do grep -qx "$f" "$work/contents" || fail "package lacks $f"; done
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libqt6widgets6 libsqlite3 libc6 'fonts-wqy-microhei | fonts-noto-cjk' qt6-translations-l10n; do
  grep -qF "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
version="$(dpkg-deb -f "$deb" Version)"
changelog_version="$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/qinghe-fenban/changelog.gz \
  | gzip -dc | sed -n '1s/^qinghe-fenban (\([^)]*\)).*/\1/p')"
[ "$changelog_version" = "$version" ] \
  || fail "the changelog's newest entry is ${changelog_version:-unreadable}, the package is $version (packaging/debian/changelog)"
dpkg-deb -e "$deb" "$work/control"
for tool in update-desktop-database update-mime-database; do
  grep -q "$tool" "$work/control/postinst" || fail "postinst does not run $tool"
done
# Lintian: errors fail the check, warnings and the rest are shown.
lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || lintian_status=$?
sed 's/^/lintian: /' "$work/lintian"
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors (status $lintian_status)"
echo "check-package: $(basename "$deb") ok (Depends: $depends; lintian: $(grep -c '^E:' "$work/lintian" || true) errors, $(grep -c '^W:' "$work/lintian" || true) warnings)"
