#!/usr/bin/env bash
# The README's promises on a machine where nobody prepared anything:
#  1. a minimal Debian 12 root gets a clean copy of the clone and runs `./run.sh --version` and
#     `./test.sh` as root, the way a new user would, then packs the .deb with cpack;
#  2. a second minimal root installs that .deb with --no-install-recommends, starts the program
#     offscreen with --screenshots, and must find a CJK font and Qt's Chinese translations.
# A user without root and without sudo gets a clear refusal before the install, and no refusal once
# everything is installed.
#
# Runs only when its inputs (install-deps, this script, run.sh, test.sh, the package's files and its
# CMake part) changed since its last green run; FRESH_ROOT=force runs it anyway. A new library in a
# CMakeLists.txt comes with a new package in install-deps, which runs it again. Needs root (debootstrap, chroot,
# mounts) and the network. Cache (outside the clone): ${XDG_CACHE_HOME:-~/.cache}/qinghe-fenban:
#   roots/       the minimal root as a tarball, made once by debootstrap
#   apt-archives/ the .deb files the roots download (apt's own cache, shared by both roots)
#   ccache/      the build root's compiler cache
#   fresh-root.stamp  the inputs' hash after the last green run;  fresh-root.log  the last run's output
set -euo pipefail
cd "$(dirname "$0")/.."
clone="$(pwd)"
suite=bookworm
cache="${XDG_CACHE_HOME:-$HOME/.cache}/qinghe-fenban"
stamp="$cache/fresh-root.stamp"
log="$cache/fresh-root.log"
started=$SECONDS

say() { echo "fresh-root: $*"; }
fail() { echo "fresh-root: FAILED: $*" >&2; exit 1; }

# --- Inputs: the files the two commands and the package are made of. ------------------------------
# The clone's files as a fresh clone would have them (in a working tree: also the changed and the new
# files that git does not ignore), NUL-separated.
clone_files() {
  git -C "$clone" ls-files -z --cached --others --exclude-standard -- "$@" | sort -zu \
    | while IFS= read -r -d '' f; do [ -e "$clone/$f" ] && printf '%s\0' "$f"; done
}
inputs_hash() {
  clone_files scripts/install-deps.sh scripts/check-fresh-root.sh run.sh test.sh packaging/debian \
    packaging/check-package.sh packaging/qinghe-fenban.desktop cmake/QhfbInstall.cmake \
    | (cd "$clone" && xargs -0 sha256sum) | sha256sum | cut -c1-16
}
hash="$(inputs_hash)"
if [ "${FRESH_ROOT:-}" != force ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$hash" ]; then
  say "skipped: inputs unchanged since the last green run (inputs $hash; FRESH_ROOT=force runs it)"
  exit 0
fi
say "inputs $hash changed since the last green run (or none yet): running"

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and mounts)"
mkdir -p "$cache/roots" "$cache/apt-archives" "$cache/ccache"
: >"$log"

# Each step: its name, its seconds, its output in the log file; on failure the output's tail. The
# step runs in its own process so that `set -e` holds inside it.
step() {
  local name="$1" t0=$SECONDS status=0
  shift
  echo "=== $name" >>"$log"
  ( set -e; "$@" ) >>"$log" 2>&1 &
  wait $! || status=$?
  say "$name: $([ $status -eq 0 ] && echo ok || echo "FAILED (status $status)") ($((SECONDS - t0)) s)"
  if [ $status -ne 0 ]; then
    echo "--- last lines of $log:" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
}

# --- Host tools. -----------------------------------------------------------------------------------
host_tools() {
  command -v debootstrap >/dev/null 2>&1 && return 0
  echo "installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends debootstrap \
    || { apt-get -o DPkg::Lock::Timeout=600 update -q && DEBIAN_FRONTEND=noninteractive \
         apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends debootstrap; }
}
step "host tools (debootstrap)" host_tools

# The Debian mirror this machine's apt uses for $suite, read from its sources (one-line or deb822).
mirror() {
  local f u
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    u="$(awk -v suite="$suite" '$1 == "deb" {
        sub(/^deb[ \t]+(\[[^]]*\][ \t]+)?/, ""); split($0, a, /[ \t]+/)
        if (a[2] == suite) { print a[1]; exit }
      }' "$f")"
    [ -z "$u" ] || { echo "$u"; return; }
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    u="$(awk -v suite="$suite" 'BEGIN { RS = ""; FS = "\n" }
      { types = uris = suites = ""; enabled = "yes"
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^#/) continue
          k = $i; sub(/:.*/, "", k); k = tolower(k); v = $i; sub(/^[^:]*:[ \t]*/, "", v)
          if (k == "types") types = " " v " "; else if (k == "uris") uris = v
          else if (k == "suites") suites = " " v " "; else if (k == "enabled") enabled = tolower(v)
        }
        if (enabled != "no" && types ~ / deb / && suites ~ (" " suite " ")) { split(uris, a, /[ \t]+/); print a[1]; exit }
      }' "$f")"
    [ -z "$u" ] || { echo "$u"; return; }
  done
}
mirror_url="$(mirror)"
[ -n "$mirror_url" ] || fail "no Debian $suite mirror in /etc/apt/sources.list or /etc/apt/sources.list.d"
arch="$(dpkg --print-architecture)"

# --- The minimal root, made once. ------------------------------------------------------------------
# minbase is what a container image of Debian 12 holds: no sudo, no locales, no fonts. ccache is the
# check's own addition, for the build root's compiler cache.
base="$cache/roots/$suite-minbase-ccache-$arch.tar.gz"
make_base() {
  local tmp
  tmp="$(mktemp -d /var/tmp/qhfb-debootstrap.XXXXXX)"
  chmod 755 "$tmp"
  debootstrap --variant=minbase --include=ccache "$suite" "$tmp" "$mirror_url" \
    && rm -rf "$tmp/var/cache/apt/archives/"*.deb \
    && tar -C "$tmp" --numeric-owner -czf "$base.part" . \
    && mv "$base.part" "$base"
  local status=$?
  rm -rf --one-file-system "$tmp"
  return $status
}
if [ -f "$base" ]; then
  say "minimal root: cached $(basename "$base") of $(date -r "$base" +%F)"
else
  step "minimal root (debootstrap --variant=minbase $suite)" make_base
fi

# --- Roots, mounts and their cleanup. --------------------------------------------------------------
work="$(mktemp -d /var/tmp/qhfb-fresh-root.XXXXXX)"
mounts="$work/mounts"
cleanup() {
  local status=$? pid
  # Processes still running inside a root (a stray server of a test) end first.
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [[ "$(readlink "/proc/$pid/root" 2>/dev/null)" == "$work"/* ]] && kill -9 "$pid" 2>/dev/null
  done
  [ -f "$mounts" ] && tac "$mounts" | while read -r m; do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  if grep -q " $work/" /proc/mounts; then
    echo "fresh-root: mounts left under $work; not removing it" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  return $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mnt() { # mount ARGS... TARGET: remembered for the cleanup (steps run in their own processes)
  mount "$@"
  echo "${*: -1}" >>"$mounts"
}

new_root() { # NAME: unpacks the minimal root and mounts what programs inside need
  local r="$work/$1"
  mkdir -p "$r"
  tar -C "$r" --numeric-owner -xzpf "$base"
  chmod 755 "$r"
  # The network as this machine has it: its name servers and its local certificate authorities (a
  # proxy on the way may need them); ca-certificates adds the latter once it is installed.
  cp -L /etc/resolv.conf "$r/etc/resolv.conf"
  cp /usr/local/share/ca-certificates/*.crt "$r/usr/local/share/ca-certificates/" 2>/dev/null || true
  # npm keeps its own list of authorities unless its configuration names the system's.
  for f in /etc/npmrc /usr/etc/npmrc; do
    [ -f "$f" ] && mkdir -p "$r$(dirname "$f")" && cp "$f" "$r$f"
  done
  # No service starts inside a chroot; dpkg does not wait for the disk after every file of a throwaway root.
  printf '#!/bin/sh\nexit 101\n' >"$r/usr/sbin/policy-rc.d" && chmod +x "$r/usr/sbin/policy-rc.d"
  echo force-unsafe-io >"$r/etc/dpkg/dpkg.cfg.d/qhfb-fresh-root"
  mnt -t proc proc "$r/proc"
  mnt -t sysfs sysfs "$r/sys"
  mnt --bind /dev "$r/dev"
  mnt --bind /dev/pts "$r/dev/pts"
  mkdir -p "$cache/apt-archives/partial"
  mnt --bind "$cache/apt-archives" "$r/var/cache/apt/archives"
}

# A command inside a root with the environment of a fresh login: no LANG, no locale, no display.
in_root() { # ROOT USER COMMAND [ENV...]
  local r="$work/$1" user="$2" cmd="$3" home=/root
  shift 3
  [ "$user" = root ] || home="/home/$user"
  chroot "$r" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" \
    /usr/sbin/runuser -u "$user" -- /bin/bash -c "cd ~ && $cmd"
}

# --- Root 1: the README's two commands. -------------------------------------------------------------
build_env=(CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_DIR=/var/cache/qhfb-ccache
           CCACHE_MAXSIZE=3G CMAKE_BUILD_PARALLEL_LEVEL="${FRESH_ROOT_JOBS:-2}")
build_root() {
  new_root build
  mkdir -p "$work/build/var/cache/qhfb-ccache"
  mnt --bind "$cache/ccache" "$work/build/var/cache/qhfb-ccache"
  mkdir -p "$work/build/root/qinghe-fenban"
  clone_files | tar -C "$clone" --null -T - -cf - | tar -C "$work/build/root/qinghe-fenban" -xf -
  chroot "$work/build" useradd -m pupil
  cp -a "$work/build/root/qinghe-fenban" "$work/build/home/pupil/" && chroot "$work/build" chown -R pupil: /home/pupil/qinghe-fenban
  chroot "$work/build" env CCACHE_DIR=/var/cache/qhfb-ccache ccache -z >/dev/null
}
step "build root: unpack, copy the clone" build_root

refuses_without_sudo() {
  local out status=0
  out="$(in_root build pupil 'cd qinghe-fenban && ./run.sh --version' 2>&1)" || status=$?
  echo "$out"
  [ $status -ne 0 ] || { echo "./run.sh succeeded without root and without sudo"; return 1; }
  grep -q 'sudo' <<<"$out" || { echo "the refusal does not say that root or sudo is needed"; return 1; }
}
step "build root: a user without sudo gets a clear refusal" refuses_without_sudo

step "build root: ./run.sh --version" in_root build root 'cd qinghe-fenban && ./run.sh --version' "${build_env[@]}"
grep -E '^(install-deps:|qinghe-fenban )' "$log" | tail -n 5 | sed 's/^/  /'

step "build root: ./test.sh" in_root build root 'cd qinghe-fenban && ./test.sh' "${build_env[@]}"
grep -E 'tests passed|tests failed' "$log" | tail -n 1 | sed 's/^/  /'
say "  compiler cache: $(chroot "$work/build" env CCACHE_DIR=/var/cache/qhfb-ccache ccache -s | grep -E '^ *(Hits|Misses):' | head -n 2 | tr -s ' ' | paste -sd ' ')"

user_after_install() {
  cp -a "$work/build/root/qinghe-fenban/scripts/node/." "$work/build/home/pupil/qinghe-fenban/scripts/node/" 2>/dev/null || true
  chroot "$work/build" chown -R pupil: /home/pupil/qinghe-fenban
  in_root build pupil 'cd qinghe-fenban && bash scripts/install-deps.sh'
}
step "build root: install-deps as a user without sudo once all is installed" user_after_install

step "build root: cpack -G DEB" in_root build root 'cd qinghe-fenban/build && cpack -G DEB'
deb="$(ls "$work"/build/root/qinghe-fenban/build/qinghe-fenban_*.deb)"
say "  $(basename "$deb")"

# --- Root 2: the package, as IT staff install it. ---------------------------------------------------
install_root() {
  new_root install
  cp "$deb" "$work/install/tmp/"
  in_root install root 'apt-get update -q && cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ./qinghe-fenban_*.deb'
}
step "install root: apt-get install --no-install-recommends ./$(basename "$deb")" install_root

screenshots() {
  in_root install root 'qhfb --version && qinghe-fenban --version && rm -rf /tmp/shots && qinghe-fenban --screenshots /tmp/shots' QT_QPA_PLATFORM=offscreen
  local n
  n="$(ls "$work"/install/tmp/shots/*.png 2>/dev/null | wc -l)"
  echo "$n screenshots"
  [ -s "$work/install/tmp/shots/01-welcome.png" ] || { echo "no 01-welcome.png"; return 1; }
}
step "install root: qinghe-fenban --screenshots (offscreen)" screenshots
say "  $(ls "$work"/install/tmp/shots/*.png | wc -l) screenshots"

chinese() {
  # fc-match is the check's tool, installed after the program ran.
  in_root install root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends fontconfig >/dev/null'
  local font
  # Ask as a Chinese desktop does (sans-serif for zh-cn): a bare :lang=zh prefers the default
  # family (DejaVu) over the language even where a Chinese font is installed.
  font="$(in_root install root "fc-match -f '%{family} | %{lang}\n' 'sans-serif:lang=zh-cn'")"
  echo "fc-match sans-serif:lang=zh-cn: ${font%% | *}"
  grep -q 'zh-cn' <<<"${font#* | }" || { echo "no font covering Chinese: $font"; return 1; }
  in_root install root 'ls -l /usr/share/qt6/translations/qtbase_zh_CN.qm'
}
step "install root: a CJK font (fc-match sans-serif:lang=zh-cn) and qtbase_zh_CN.qm" chinese
grep -E '^fc-match' "$log" | tail -n 1 | sed 's/^/  /'

echo "$hash" >"$stamp"
find "$cache/apt-archives" -name '*.deb' -mtime +60 -delete 2>/dev/null || true
say "green in $((SECONDS - started)) s; full output in $log"
