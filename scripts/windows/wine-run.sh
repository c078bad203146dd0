#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine with the DLLs it needs on its path: Qt's (from the
# dependency cache) and MinGW's runtime. ctest uses it as the emulator of the Windows build.
# Environment: QHFB_WIN_PREFIX (the cache's prefix), WINEPREFIX (default: a prefix in the cache).
set -euo pipefail
prefix="${QHFB_WIN_PREFIX:-$HOME/.cache/qinghe-fenban/win64/prefix}"
export WINEPREFIX="${WINEPREFIX:-$(dirname "$prefix")/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko download prompts when a new prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
gccdir="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
winpath=""
for dir in "$prefix/bin" "$gccdir" /usr/x86_64-w64-mingw32/lib; do
  winpath="${winpath:+$winpath;}Z:${dir//\//\\}"
done
export WINEPATH="$winpath${WINEPATH:+;$WINEPATH}"
exec wine "$@"
