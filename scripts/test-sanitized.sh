#!/usr/bin/env bash
# Builds the core libraries and their test suites with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang) into build-asan/ and runs them; the first finding ends its test with a report and fails the run.
#
#   scripts/test-sanitized.sh                 build and run
#   scripts/test-sanitized.sh --if-changed    skip when src/, tests/ and the build files are as they were
#                                             at the last green run (stamp kept outside the clone)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/clang-deps.sh

build=${QHFB_SANITIZED_BUILD:-build-asan}
# QHFB_SANITIZED_SUITES narrows the run to some of them (CI runs the readers of outside files).
default_suites="test_common test_taskstore test_settings test_division test_presets test_exchange test_stats
                test_printing test_cli test_fuzz"
read -r -a suites <<<"$(echo ${QHFB_SANITIZED_SUITES:-$default_suites})"
# ctest names: the suites, and the division again with its plain kernels.
pattern="^($(IFS='|'; echo "${suites[*]}"))\$"
[[ " ${suites[*]} " == *" test_division "* ]] && pattern="^($(IFS='|'; echo "${suites[*]}")|test_division_plain_kernels)\$"

# What the run depends on: a stamp of these trees tells whether a green run can be skipped.
stamp_dir=${QHFB_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/qinghe-fenban}
stamp_file=$stamp_dir/sanitized-green-$(echo "${suites[*]}" | sha256sum | cut -c1-8)
inputs_id() {
  git ls-tree -r HEAD src tests cmake fuzz CMakeLists.txt scripts/test-sanitized.sh scripts/clang-deps.sh scripts/sanitizers 2>/dev/null \
    | sha256sum | cut -d' ' -f1
}
if [ "${1:-}" = "--if-changed" ] && git rev-parse --git-dir >/dev/null 2>&1 \
   && [ -z "$(git status --porcelain -- src tests cmake CMakeLists.txt 2>/dev/null)" ] \
   && [ -f "$stamp_file" ] && [ "$(cat "$stamp_file")" = "$(inputs_id)" ]; then
  echo "test-sanitized: skipped: src/, tests/ and the build files are unchanged since the last green sanitized run ($stamp_file)"
  exit 0
fi

clang_deps
configure_clang_build "$build"
cmake --build "$build" -j "${QHFB_JOBS:-$(nproc)}" --target "${suites[@]}"

supp=$PWD/scripts/sanitizers
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "${QHFB_JOBS:-$(nproc)}" -R "$pattern"

if git rev-parse --git-dir >/dev/null 2>&1 && [ -z "$(git status --porcelain -- src tests cmake CMakeLists.txt 2>/dev/null)" ]; then
  mkdir -p "$stamp_dir" && inputs_id > "$stamp_file"
fi
