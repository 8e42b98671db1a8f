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
    if ! ORVU_FUZZ_SEEDS="$work/seeds" "$exe" >"$work/seeds.log" 2>&1; then
        echo "FAILED: $name writing its seeds (log: $work/seeds.log)"
        status=1
        continue
    fi
    set -- -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1
    [ -n "$dict" ] && set -- "$@" -dict="$dict"
    echo "== $name: $SECONDS_EACH s"
    if ! ASAN_OPTIONS=detect_leaks=1 "$exe" "$@" "$work/corpus" "$work/seeds" >"$work/log" 2>&1; then
        echo "FAILED: $name (log: $work/log, inputs: $work/artifacts)"
        tail -30 "$work/log"
        status=1
    else
        # One line per target: executions, their rate, peak memory, corpus kept for the next run.
        awk -v name="$name" -v secs="$SECONDS_EACH" -v corpus="$(ls "$work/corpus" | wc -l)" '
            /stat::number_of_executed_units/ { runs = $2 }
            /stat::average_exec_per_sec/ { rate = $2 }
            /stat::peak_rss_mb/ { rss = $2 }
            END { printf "%s: %d executions in %d s (%d/s), peak RSS %d MB, corpus %d inputs\n",
                         name, runs, secs, rate, rss, corpus }' "$work/log"
    fi
done < "$BUILD/fuzzers.txt"
exit $status
