#!/usr/bin/env bash
# Builds the random run's libFuzzer target (preset fuzz: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and fuzzes it for a bounded time, starting from
# the committed seed corpus tests/fuzz/corpus. The working corpus and any crash
# input stay in build/fuzz. Exits non-zero when an input crashes, breaks a rule
# of the run or leaks.
#
#   scripts/fuzz.sh [SECONDS]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz.sh: SECONDS must be a positive whole number, not '$seconds'" >&2
    exit 2
fi

source scripts/install-deps.sh
install_missing_packages

cmake --preset fuzz
cmake --build --preset fuzz -j2

mkdir -p build/fuzz/corpus build/fuzz/crashes
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    build/fuzz/tests/fuzz/zuvo_random_run_fuzz -max_total_time="$seconds" -timeout=60 -max_len=2048 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus tests/fuzz/corpus
