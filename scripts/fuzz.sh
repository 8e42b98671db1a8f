#!/bin/sh
# Builds every fuzz target with clang (address + undefined sanitizers) and runs each for a
# bounded time from its generated seed corpus, as many side by side as there are cores.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET_NAME_PATTERN]
# ORVU_FUZZ_BUILD names the build folder (default build-fuzz); a folder already configured
# with the fuzz targets (the test command's sanitizer build) is used as it is.
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
PATTERN=${2:-.}
BUILD=${ORVU_FUZZ_BUILD:-build-fuzz}
JOBS=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$BUILD/fuzzers.txt" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DORVU_FUZZ=ON -DORVU_BUILD_TESTS=OFF -DORVU_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target orvu_fuzzers

# run_target NAME EXE DICT: writes the seeds, fuzzes, and leaves a one-line result in
# the target's work folder ("ok ..." or "FAILED ...").
run_target() {
    name=$1 exe=$2 dict=$3
    work="$BUILD/fuzz-work/$name"
    rm -f "$work/result"
    mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
    if ! ORVU_FUZZ_SEEDS="$work/seeds" "$exe" >"$work/seeds.log" 2>&1; then
        echo "FAILED: $name writing its seeds (log: $work/seeds.log)" >"$work/result"
        return
    fi
    set -- -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1
    [ -n "$dict" ] && set -- "$@" -dict="$dict"
    if ! ASAN_OPTIONS=detect_leaks=1 "$exe" "$@" "$work/corpus" "$work/seeds" >"$work/log" 2>&1; then
        { echo "FAILED: $name (log: $work/log, inputs: $work/artifacts)"; tail -30 "$work/log"; } >"$work/result"
        return
    fi
    # Executions, their rate, peak memory, corpus kept for the next run.
    awk -v name="$name" -v secs="$SECONDS_EACH" -v corpus="$(ls "$work/corpus" | wc -l)" '
        /stat::number_of_executed_units/ { runs = $2 }
        /stat::average_exec_per_sec/ { rate = $2 }
        /stat::peak_rss_mb/ { rss = $2 }
        END { printf "ok %s: %d executions in %d s (%d/s), peak RSS %d MB, corpus %d inputs\n",
                     name, runs, secs, rate, rss, corpus }' "$work/log" >"$work/result"
}

names=""
running=0
while IFS='|' read -r name exe dict; do
    [ -n "$name" ] || continue
    echo "$name" | grep -Eq "$PATTERN" || continue
    names="$names $name"
    echo "== $name: $SECONDS_EACH s"
    run_target "$name" "$exe" "$dict" &
    running=$((running + 1))
    if [ "$running" -ge "$JOBS" ]; then
        wait
        running=0
    fi
done < "$BUILD/fuzzers.txt"
wait

status=0
for name in $names; do
    result="$BUILD/fuzz-work/$name/result"
    if [ ! -f "$result" ]; then
        echo "FAILED: $name left no result"
        status=1
    elif grep -q '^ok ' "$result"; then
        sed 's/^ok //' "$result"
    else
        cat "$result"
        status=1
    fi
done
exit $status
