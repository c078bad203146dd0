#!/usr/bin/env bash
# Installs the dependencies, builds and starts 青禾分班. Arguments go to the program
# (a task file to open, --screenshots DIR, --help, --version).
set -euo pipefail
cd "$(dirname "$0")"
# Only install-deps' own lines (what it installs, what failed); apt's and dpkg's errors come on stderr.
deps_status=0
bash scripts/install-deps.sh | { grep --line-buffered '^install-deps:' || true; } || deps_status=$?
[ "$deps_status" -eq 0 ] || { echo "run.sh: scripts/install-deps.sh failed (status $deps_status)" >&2; exit "$deps_status"; }
# Configure once; afterwards the build itself notices changed CMake files and new sources. The output
# is shown only when a step fails (the compiler's messages come on ninja's stdout).
quiet() {
  local log
  log="$(mktemp)"
  "$@" >"$log" 2>&1 || { local status=$?; tail -n 60 "$log" >&2; rm -f "$log"; echo "run.sh: failed: $*" >&2; exit "$status"; }
  rm -f "$log"
}
if [ ! -f build/build.ninja ]; then
  quiet cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Only the program: the tests and benchmarks are built by ./test.sh.
quiet cmake --build build --target qinghe-fenban
exec build/src/app/qinghe-fenban "$@"
