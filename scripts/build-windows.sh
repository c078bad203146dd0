#!/usr/bin/env bash
# Cross-builds 青禾分班 for 64-bit Windows on Debian 12 with MinGW-w64.
#
#   scripts/build-windows.sh            dependencies (once), both programs, the zip and the installer
#   scripts/build-windows.sh deps       only the dependencies
#   scripts/build-windows.sh app        dependencies (once) and both programs (build-win64/)
#
# The dependencies (Qt 6.4.2 base and charts, SQLite, libzip, freexl, libxlsxwriter, GoogleTest) are
# built once into QHFB_WIN_CACHE (default ~/.cache/qinghe-fenban/win64): prefix/ holds what was
# installed, stamps/ one file per finished dependency, work/ the build folders. A run that was
# stopped goes on where it stopped (ninja resumes inside a dependency). The first run takes hours
# on two cores; it runs under the lowest priority. QHFB_WIN_JOBS sets the parallel jobs (default 2).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
CACHE="${QHFB_WIN_CACHE:-$HOME/.cache/qinghe-fenban/win64}"
PREFIX="$CACHE/prefix"
SOURCES="$CACHE/sources"
WORK="$CACHE/work"
STAMPS="$CACHE/stamps"
JOBS="${QHFB_WIN_JOBS:-2}"
BUILD="${QHFB_WIN_BUILD:-$root/build-win64}"
TRIPLE=x86_64-w64-mingw32
TOOLCHAIN="$root/cmake/mingw-w64-x86_64.cmake"
QT_VERSION=6.4.2
export QHFB_WIN_PREFIX="$PREFIX"

say() { echo "build-windows: $*"; }
fail() {
  echo "build-windows: $*" >&2
  exit 1
}
# Slow work runs at the lowest priority: the machine is shared.
low() { nice -n 19 "$@"; }

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  libz-mingw-w64-dev wine wine64 nsis cmake ninja-build pkg-config dpkg-dev tcl xz-utils git
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n googletest ccache
  python3 xvfb xauth fonts-wqy-microhei  # for scripts/test-windows.sh
)

install_packages() {
  local status installed missing=() p
  status="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)"
  installed=" $(printf '%s\n' "$status" | awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' \
    | sed 's/:.*//' | tr '\n' ' ')"
  for p in "${PACKAGES[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || fail "not root: install ${missing[*]} first"
  say "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq || fail "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || fail "apt-get install failed for: ${missing[*]}"
}

# apt-get source needs deb-src lines for the mirror the machine already uses.
ensure_deb_src() {
  if apt-get source --print-uris -qq sqlite3 >/dev/null 2>&1; then
    return 0
  fi
  [ "$(id -u)" -eq 0 ] || fail "not root: add deb-src lines for the Debian mirror first"
  local uri
  uri="$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1)"
  [ -n "$uri" ] || uri="$(awk '$1 == "deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)"
  [ -n "$uri" ] || fail "no Debian mirror found in the apt sources"
  say "adding deb-src lines for $uri"
  cat >/etc/apt/sources.list.d/qinghe-fenban-src.sources <<EOF
Types: deb-src
URIs: $uri
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  DEBIAN_FRONTEND=noninteractive apt-get update -qq || fail "apt-get update failed"
}

# Unpacks Debian's source package $1 (patches applied) under sources/$1 and prints its folder.
debian_source() {
  local pkg="$1" dir="$SOURCES/$1"
  if ! ls -d "$dir"/*/debian >/dev/null 2>&1; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$pkg" >/dev/null) || fail "apt-get source $pkg failed"
  fi
  ls -d "$dir"/*/debian | head -n1 | xargs dirname
}

done_already() { [ -f "$STAMPS/$1" ]; }

# Runs dependency $1's build function once; the stamp records the time it took.
dep() {
  local name="$1" start=$SECONDS
  if done_already "$name"; then
    say "$name: built already ($(cat "$STAMPS/$name"))"
    return 0
  fi
  say "$name: building ($(date '+%H:%M:%S'))"
  "build_$name"
  mkdir -p "$STAMPS"
  echo "$((SECONDS - start)) s, $(date '+%Y-%m-%d %H:%M')" >"$STAMPS/$name"
  say "$name: done in $((SECONDS - start)) s"
}

cross_cmake() {
  low cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
}

build_iconv() {
  mkdir -p "$PREFIX/lib" "$PREFIX/include" "$WORK/iconv"
  low $TRIPLE-gcc-posix -O2 -c "$here/windows/iconv.c" -o "$WORK/iconv/iconv.o"
  rm -f "$PREFIX/lib/libiconv.a"
  $TRIPLE-ar rcs "$PREFIX/lib/libiconv.a" "$WORK/iconv/iconv.o"
  cp "$here/windows/iconv.h" "$here/windows/localcharset.h" "$PREFIX/include/"
}

# SQLite with the compile options Debian's libsqlite3 uses, as one static library.
build_sqlite() {
  local src out="$WORK/sqlite" ver
  src="$(debian_source sqlite3)"
  ver="$(cat "$src/VERSION")"
  rm -rf "$out"
  mkdir -p "$out"
  (cd "$out" && low "$src/configure" --disable-tcl >/dev/null && low make -s sqlite3.c >/dev/null) \
    || fail "sqlite: making the amalgamation failed"
  low $TRIPLE-gcc-posix -O2 -fno-strict-aliasing -I"$out" \
    -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3 \
    -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 \
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB \
    -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_JSON1 \
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1 \
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION \
    -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000 -DSQLITE_ENABLE_MATH_FUNCTIONS \
    -c "$out/sqlite3.c" -o "$out/sqlite3.o"
  mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  rm -f "$PREFIX/lib/libsqlite3.a"
  $TRIPLE-ar rcs "$PREFIX/lib/libsqlite3.a" "$out/sqlite3.o"
  cp "$out/sqlite3.h" "$out/sqlite3ext.h" "$PREFIX/include/"
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
Name: SQLite
Description: SQL database engine (static)
Version: $ver
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF
}

build_libzip() {
  local src
  src="$(debian_source libzip)"
  rm -rf "$WORK/libzip"
  cross_cmake -S "$src" -B "$WORK/libzip" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
  low cmake --build "$WORK/libzip" -j"$JOBS" >/dev/null
  cmake --install "$WORK/libzip" >/dev/null
  # A static libzip needs zlib and the Windows crypto libraries after it.
  sed -i 's/^Libs: \(.*\)$/Libs: \1 -lz -lbcrypt -ladvapi32/' "$PREFIX/lib/pkgconfig/libzip.pc"
}

build_freexl() {
  local src
  src="$(debian_source freexl)"
  rm -rf "$WORK/freexl"
  mkdir -p "$WORK/freexl"
  (cd "$WORK/freexl" && low "$src/configure" --host=$TRIPLE --prefix="$PREFIX" --disable-shared --enable-static \
      CC=$TRIPLE-gcc-posix CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" LIBS=-liconv >/dev/null \
    && low make -s -j"$JOBS" >/dev/null && make -s install >/dev/null) || fail "freexl failed"
  sed -i 's/^Libs: \(.*\)$/Libs: \1 -liconv/' "$PREFIX/lib/pkgconfig/freexl.pc"
}

build_xlsxwriter() {
  local src
  src="$(debian_source libxlsxwriter)"
  rm -rf "$WORK/xlsxwriter"
  cross_cmake -S "$src" -B "$WORK/xlsxwriter" -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=OFF \
    -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF >/dev/null
  low cmake --build "$WORK/xlsxwriter" -j"$JOBS" >/dev/null
  cmake --install "$WORK/xlsxwriter" >/dev/null
  # The library's own pkg-config file names no zlib.
  mkdir -p "$PREFIX/lib/pkgconfig"
  cat >"$PREFIX/lib/pkgconfig/xlsxwriter.pc" <<EOF
prefix=$PREFIX
Name: libxlsxwriter
Description: A C library for creating Excel XLSX files (static)
Version: 1.1.4
Libs: -L\${prefix}/lib -lxlsxwriter -lz
Cflags: -I\${prefix}/include
EOF
}

build_googletest() {
  rm -rf "$WORK/googletest"
  cross_cmake -S /usr/src/googletest -B "$WORK/googletest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF >/dev/null
  low cmake --build "$WORK/googletest" -j"$JOBS" >/dev/null
  cmake --install "$WORK/googletest" >/dev/null
}

# qt_require FILE FEATURE OTHER: in Qt's FILE, every "#if QT_CONFIG(FEATURE)" also asks for OTHER.
qt_require() {
  sed -i "s/^#\\( *\\)if QT_CONFIG($2)\$/#\\1if QT_CONFIG($2) \\&\\& QT_CONFIG($3)/" "$src/$1"
}

# Qt base: only what the program uses, as DLLs (LGPL), built with Debian's Qt tools of the same
# version. The Debian tarball has no wintab and no iaccessible2: no tablet events, no accessibility.
build_qtbase() {
  local src
  src="$(debian_source qt6-base)"
  # Qt 6.4 built without Direct2D and OpenGL: Qt Gui then has no DirectWrite font engine or font
  # database and no OpenGL context, yet the print engine and the Windows platform plugin ask for them
  # whenever DirectWrite or dynamic OpenGL is on, and fail to link or compile. Ask for both features.
  qt_require src/printsupport/platform/windows/qprintengine_win.cpp directwrite direct2d
  qt_require src/plugins/platforms/windows/qwindowsintegration.cpp directwrite3 direct2d
  qt_require src/plugins/platforms/windows/qwindowswindow.cpp dynamicgl opengl
  # Not removed on a rerun: ninja goes on where a stopped build ended.
  [ -f "$WORK/qtbase/build.ninja" ] || cross_cmake -S "$src" -B "$WORK/qtbase" \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_BENCHMARKS=OFF -DQT_BUILD_MANUAL_TESTS=OFF -DQT_GENERATE_SBOM=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_direct2d=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_accessibility=OFF -DFEATURE_system_zlib=OFF -DFEATURE_zstd=OFF -DFEATURE_openssl=OFF \
    -DINPUT_openssl=no \
    >"$WORK/qtbase-configure.log" 2>&1 || fail "qtbase: configure failed, see $WORK/qtbase-configure.log"
  low cmake --build "$WORK/qtbase" -j"$JOBS"
  cmake --install "$WORK/qtbase" >/dev/null
}

# Qt Charts is not among Debian's source packages here: an archive of the public repository at tag
# v6.4.2 in QHFB_QTCHARTS_ARCHIVE (a .tar.gz; default sources/qtcharts-6.4.2.tar.gz), or a clone
# (its git folder) in QHFB_QTCHARTS_GIT to take that tag from.
build_qtcharts() {
  local src="$SOURCES/qtcharts/qtcharts-$QT_VERSION"
  [ -n "${QHFB_QTCHARTS_GIT:-}" ] || : "${QHFB_QTCHARTS_ARCHIVE:=$SOURCES/qtcharts-$QT_VERSION.tar.gz}"
  if [ ! -f "$src/CMakeLists.txt" ]; then
    mkdir -p "$src"
    if [ -f "${QHFB_QTCHARTS_ARCHIVE:-}" ]; then
      tar -xzf "$QHFB_QTCHARTS_ARCHIVE" -C "$src" --strip-components=1
    elif [ -n "${QHFB_QTCHARTS_GIT:-}" ]; then
      git --git-dir="$QHFB_QTCHARTS_GIT" archive --format=tar --prefix="qtcharts-$QT_VERSION/" "v$QT_VERSION" \
        | tar -x -C "$SOURCES/qtcharts"
    else
      rmdir "$src"
      fail "qtcharts: set QHFB_QTCHARTS_ARCHIVE (a .tar.gz of qt/qtcharts at v$QT_VERSION) or QHFB_QTCHARTS_GIT"
    fi
  fi
  [ -f "$WORK/qtcharts/build.ninja" ] || cross_cmake -S "$src" -B "$WORK/qtcharts" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    >"$WORK/qtcharts-configure.log" 2>&1 || fail "qtcharts: configure failed, see $WORK/qtcharts-configure.log"
  low cmake --build "$WORK/qtcharts" -j"$JOBS"
  cmake --install "$WORK/qtcharts" >/dev/null
}

build_deps() {
  install_packages
  ensure_deb_src
  mkdir -p "$PREFIX" "$SOURCES" "$WORK" "$STAMPS"
  local start=$SECONDS
  dep iconv
  dep sqlite
  dep libzip
  dep freexl
  dep xlsxwriter
  dep googletest
  dep qtbase
  dep qtcharts
  [ -f "$STAMPS/all" ] || echo "$((SECONDS - start)) s this run, $(date '+%Y-%m-%d %H:%M')" >"$STAMPS/all"
  say "dependencies ready in $PREFIX"
}

# The MinGW runtime DLLs the programs and Qt need.
mingw_runtime() {
  local gccdir
  gccdir="$(dirname "$($TRIPLE-g++-posix -print-libgcc-file-name)")"
  echo "$gccdir/libstdc++-6.dll" "$gccdir/libgcc_s_seh-1.dll" "/usr/$TRIPLE/lib/libwinpthread-1.dll"
}

# Both programs (and the core test suites) in $BUILD; wine runs the tests (scripts/windows/wine-run.sh).
build_app() {
  [ -f "$STAMPS/all" ] || build_deps
  install_packages
  local start=$SECONDS
  # A compiler cache of its own beside the dependencies: a fresh clone builds quickly again.
  export CCACHE_DIR="$CACHE/ccache" CCACHE_BASEDIR="$root" CCACHE_MAXSIZE=2G
  [ -f "$BUILD/build.ninja" ] || cmake -S "$root" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR="$here/windows/wine-run.sh" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
  low cmake --build "$BUILD" -j"$JOBS"
  say "programs built in $((SECONDS - start)) s: $BUILD/src/app/qinghe-fenban.exe, $BUILD/src/cli/qhfb.exe"
}

VERSION="$(sed -n 's/^project(qinghe_fenban VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
PORTABLE="qinghe-fenban-$VERSION-win64"

# The portable folder: both programs, Qt's DLLs and the plugins the program loads, Qt's Chinese
# texts, the MinGW runtime; then the zip of it and the setup program.
build_packages() {
  local stage="$BUILD/stage/$PORTABLE" f
  rm -rf "$BUILD/stage"
  mkdir -p "$stage/translations"
  cp "$BUILD/src/app/qinghe-fenban.exe" "$BUILD/src/cli/qhfb.exe" "$stage/"
  $TRIPLE-strip "$stage"/*.exe
  for f in Core Gui Widgets PrintSupport Network Charts; do
    cp "$PREFIX/bin/Qt6$f.dll" "$stage/"
  done
  # shellcheck disable=SC2046
  cp $(mingw_runtime) "$stage/"
  for f in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qgif.dll \
    imageformats/qico.dll imageformats/qjpeg.dll; do
    if [ -f "$PREFIX/plugins/$f" ]; then
      mkdir -p "$stage/$(dirname "$f")"
      cp "$PREFIX/plugins/$f" "$stage/$f"
    fi
  done
  [ -f "$stage/platforms/qwindows.dll" ] || fail "Qt's windows platform plugin is missing"
  local qm
  for qm in qtbase_zh_CN.qm qt_zh_CN.qm; do
    for f in "$PREFIX/translations/$qm" "/usr/share/qt6/translations/$qm"; do
      if [ -f "$f" ]; then
        cp "$f" "$stage/translations/"
        break
      fi
    done
  done
  [ -f "$stage/translations/qtbase_zh_CN.qm" ] || fail "qtbase_zh_CN.qm not found (qt6-translations-l10n)"
  cp "$root/packaging/icons/qinghe-fenban.ico" "$stage/"

  local zip="$BUILD/$PORTABLE.zip"
  rm -f "$zip"
  (cd "$BUILD/stage" && cmake -E tar cf "$zip" --format=zip "$PORTABLE")
  say "zip: $zip ($(du -k "$zip" | cut -f1) KiB)"

  # The uninstaller removes exactly the files of the portable folder.
  local list="$BUILD/stage/files.nsh" rel
  {
    echo '!macro RemoveFiles'
    (cd "$stage" && find . -type f | sort) | while read -r rel; do
      rel="${rel#./}"
      echo "  Delete \"\$INSTDIR\\${rel//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r rel; do
      rel="${rel#./}"
      echo "  RMDir \"\$INSTDIR\\${rel//\//\\}\""
    done
    echo '!macroend'
  } >"$list"
  local setup="$BUILD/qinghe-fenban-$VERSION-setup.exe"
  rm -f "$setup"
  makensis -V2 -DVERSION="$VERSION" -DSTAGE="$stage" -DFILELIST="$list" -DOUTFILE="$setup" \
    "$root/packaging/windows/qinghe-fenban.nsi" >"$BUILD/stage/makensis.log" \
    || { cat "$BUILD/stage/makensis.log" >&2; fail "makensis failed"; }
  say "setup: $setup ($(du -k "$setup" | cut -f1) KiB)"
}

case "${1:-all}" in
  deps) build_deps ;;
  app) build_app ;;
  all)
    build_app
    build_packages
    ;;
  *) fail "unknown step ${1}: deps, app or all" ;;
esac
