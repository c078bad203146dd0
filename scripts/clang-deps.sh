#!/usr/bin/env bash
# Installs clang with its sanitizer and libFuzzer runtimes (Debian's clang and libclang-rt-dev) when
# they are missing, and configures a clang build with sanitizers. Sourced by scripts/test-sanitized.sh
# and scripts/fuzz.sh.
clang_deps() {
  local packages=(clang libclang-rt-dev) missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "clang-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" || {
    echo "clang-deps: apt-get install failed for: ${missing[*]}" >&2
    return 1
  }
}

# configure_clang_build DIR [cmake options...]: a clang tree with ASan and UBSan (ccache when present).
configure_clang_build() {
  local dir=$1 launcher=()
  shift
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Relative paths and no build folder in the hash: another clone of the same sources hits the cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DQHFB_SANITIZE=address,undefined "$@" >/dev/null
}
