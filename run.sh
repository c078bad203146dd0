#!/usr/bin/env bash
# Installs the dependencies, builds and starts 青禾分班. Arguments go to the program
# (a task file to open, --screenshots DIR, --help, --version).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh >/dev/null
# Configure once; afterwards the build itself notices changed CMake files and new sources.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Only the program: the tests and benchmarks are built by ./test.sh.
cmake --build build --target qinghe-fenban >/dev/null
exec build/src/app/qinghe-fenban "$@"
