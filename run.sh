#!/usr/bin/env bash
# Installs the dependencies, builds and starts 青禾分班. Arguments go to the program
# (a task file to open, or --screenshots DIR).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build >/dev/null
exec build/src/app/qinghe-fenban "$@"
