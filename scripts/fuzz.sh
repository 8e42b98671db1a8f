#!/bin/sh
# Builds every fuzz target with clang (address + undefined sanitizers) and runs
# each for a bounded time from its generated seed corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET_NAME_PATTERN]
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
PATTERN=${2:-.}
BUILD=${ORVU_FUZZ_BUILD:-build-fuzz}
JOBS=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVU_FUZZ=ON -DORVU_BUILD_TESTS=OFF -DORVU_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target orvu_fuzzers

status=0
while IFS='|' read -r name exe dict; do
    [ -n "$name" ] || continue
    echo "$name" | grep -Eq "$PATTERN" || continue
    work="$BUILD/fuzz-work/$name"
    mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
    ORVU_FUZZ_SEEDS="$work/seeds" "$exe" >/dev/null 2>&1 || true
    set -- -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1
    [ -n "$dict" ] && set -- "$@" -dict="$dict"
    echo "== $name: $SECONDS_EACH s"
    if ! ASAN_OPTIONS=detect_leaks=1 "$exe" "$@" "$work/corpus" "$work/seeds" >"$work/log" 2>&1; then
        echo "FAILED: $name (log: $work/log, inputs: $work/artifacts)"
        tail -30 "$work/log"
        status=1
    else
        grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/log" | tr '\n' ' '
        echo
    fi
done < "$BUILD/fuzzers.txt"
exit $status
