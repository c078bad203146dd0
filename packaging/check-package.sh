#!/usr/bin/env bash
# Checks what `cmake --install` lays out and what `cpack -G DEB` packs, for a built tree.
# Usage: packaging/check-package.sh [BUILD_DIR]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

files=(
  usr/bin/qinghe-fenban
  usr/bin/qhfb
  usr/share/applications/qinghe-fenban.desktop
  usr/share/mime/packages/qinghe-fenban.xml
  usr/share/icons/hicolor/scalable/apps/qinghe-fenban.svg
)
for s in 16 22 24 32 48 64 128 256; do files+=("usr/share/icons/hicolor/${s}x${s}/apps/qinghe-fenban.png"); done

# The install tree.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
for f in "${files[@]}"; do [ -s "$work/root/$f" ] || fail "install tree lacks $f"; done
for f in usr/bin/qinghe-fenban usr/bin/qhfb; do [ -x "$work/root/$f" ] || fail "$f is not executable"; done
"$work/root/usr/bin/qinghe-fenban" --version | grep -q '^qinghe-fenban ' || fail "qinghe-fenban --version failed"
desktop-file-validate "$work/root/usr/share/applications/qinghe-fenban.desktop" || fail "desktop entry rejected"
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
for lib in libqt6widgets6 libsqlite3 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
dpkg-deb -e "$deb" "$work/control"
for tool in update-desktop-database update-mime-database; do
  grep -q "$tool" "$work/control/postinst" || fail "postinst does not run $tool"
done
echo "check-package: $(basename "$deb") ok (Depends: $depends)"
