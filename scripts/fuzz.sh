#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and fuzzes each for a bounded time, starting
# from its committed seed corpus: the random run of the whole program
# (tests/fuzz/corpus) and our rasteriser (tests/fuzz/raster_corpus). The
# working corpora and any crash input stay in build/fuzz. Exits non-zero when
# an input crashes, breaks a rule of the run, draws outside its rectangle or
# leaks.
#
#   scripts/fuzz.sh [SECONDS] [RASTER_SECONDS]
#
# SECONDS is the whole time (default 60); the rasteriser gets RASTER_SECONDS
# of it (default a third), the random run the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]] || ((seconds < 2)); then
    echo "fuzz.sh: SECONDS must be a whole number of at least 2, not '$seconds'" >&2
    exit 2
fi
raster_seconds=${2:-$((seconds / 3))}
if [[ ! $raster_seconds =~ ^[1-9][0-9]*$ ]] || ((raster_seconds >= seconds)); then
    echo "fuzz.sh: RASTER_SECONDS must be a positive whole number below $seconds, not '$raster_seconds'" >&2
    exit 2
fi
run_seconds=$((seconds - raster_seconds))

source scripts/install-deps.sh
install_missing_packages

cmake --preset fuzz
cmake --build --preset fuzz -j2

export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
mkdir -p build/fuzz/corpus build/fuzz/raster_corpus build/fuzz/crashes

echo "fuzz.sh: the random run for $run_seconds s"
build/fuzz/tests/fuzz/zuvo_random_run_fuzz -max_total_time="$run_seconds" -timeout=60 -max_len=2048 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus tests/fuzz/corpus

echo "fuzz.sh: the rasteriser for $raster_seconds s"
build/fuzz/tests/fuzz/zuvo_raster_fuzz -max_total_time="$raster_seconds" -timeout=30 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/crashes/raster- build/fuzz/raster_corpus tests/fuzz/raster_corpus
