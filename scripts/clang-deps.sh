#!/usr/bin/env bash
# Installs clang with its sanitizer and libFuzzer runtimes (Debian's clang and libclang-rt-dev) when
# they are missing. Sourced by scripts/test-sanitized.sh and scripts/fuzz.sh.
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
