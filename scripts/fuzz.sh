#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs one of them for a while at the lowest priority.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET: xlsx, xls, student_import, preset_import, batch_import, taskfile (or fuzz_<name>).
# The corpus grows in build-fuzz/fuzz-corpus/TARGET; the seeds are written into build-fuzz/fuzz-seeds
# (the workbooks of tests/data and those the exchange tests build, task files), and the inputs kept
# in tests/data/fuzz/TARGET are read too. A crash, a hang (over 5 s; QHFB_FUZZ_TIMEOUT on a busy machine),
# a leak or more than 500 MB of
# memory stops the run and leaves its input in build-fuzz/fuzz-findings/TARGET/: fix the cause and
# keep the input in tests/data/fuzz/TARGET/, where the ordinary tests run it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/clang-deps.sh

[ $# -ge 2 ] || { sed -n '2,14p' "$0"; exit 2; }
target=${1#fuzz_}
seconds=$2
shift 2
case "$target" in
  xlsx|xls|student_import|preset_import|batch_import|taskfile) ;;
  *) echo "fuzz: unknown target $target" >&2; exit 2 ;;
esac

build=${QHFB_FUZZ_BUILD:-build-fuzz}
clang_deps
configure_clang_build "$build" -DQHFB_FUZZ=ON
nice -n 19 cmake --build "$build" -j "${QHFB_JOBS:-2}" --target "fuzz_$target" fuzz_seeds

seeds=$build/fuzz-seeds
if [ ! -d "$seeds/fuzz_$target" ] || [ fuzz/make_seeds.cpp -nt "$seeds" ]; then
  rm -rf "$seeds"
  QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_seeds" "$PWD" "$seeds"
fi
corpus=$build/fuzz-corpus/$target
findings=$build/fuzz-findings/$target
kept=tests/data/fuzz/$target
mkdir -p "$corpus" "$findings" "$kept"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/scripts/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp"
export QT_QPA_PLATFORM=offscreen
echo "fuzz: $target for $seconds s (corpus $corpus, findings $findings)"
nice -n 19 "$build/fuzz/fuzz_$target" "$corpus" "$seeds/fuzz_$target" "$kept" \
  -max_total_time="$seconds" -timeout="${QHFB_FUZZ_TIMEOUT:-5}" -rss_limit_mb=600 -malloc_limit_mb=500 -max_len=1048576 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$@"
