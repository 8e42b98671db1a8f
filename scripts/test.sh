#!/bin/sh
# Installs what is missing, builds everything from nothing and runs every test: a plain (gcc)
# build with all its tests, then one clang build with the address and undefined-behaviour
# sanitizers that runs the tests again (all but the browser and API-document checks, which
# test pages and documents rather than code) and every fuzz target briefly, side by side.
# Each step's time is printed at the end, with the CPU time of the whole run.
set -e
cd "$(dirname "$0")/.."

JOBS=$(nproc 2>/dev/null || echo 2)
# Most tests wait on daemons, pseudo-terminals and timers rather than on the CPU.
TEST_JOBS=$((JOBS * 2))
STEP_TIMES=""
RUN_START=$(date +%s)

report() {
    status=$?
    printf '\nStep times:\n%b' "$STEP_TIMES"
    printf '%-34s %5d s\n' "whole run" $(($(date +%s) - RUN_START))
    printf 'CPU time of the run (user, system; this shell, then the programs it ran):\n'
    times
    [ "$status" -eq 0 ] && echo "All tests passed."
    exit "$status"
}
trap report EXIT

# step NAME COMMAND...: runs the command and notes how long it took.
step() {
    name=$1
    shift
    start=$(date +%s)
    echo "== $name"
    "$@"
    STEP_TIMES="$STEP_TIMES$(printf '%-34s %5d s' "$name" $(($(date +%s) - start)))\n"
}

configure() {
    dir=$1
    shift
    rm -rf "$dir"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_UNITY_BUILD=ON "$@"
}

run_tests() {
    (cd "$1" && ctest --output-on-failure -j "$TEST_JOBS" --timeout 600)
}

step "set-up" ./scripts/setup.sh

step "plain: configure" configure build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "plain: build" cmake --build build-test -j "$JOBS"
step "plain: tests" run_tests build-test

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step "sanitizers: configure" configure build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DORVU_SANITIZE=ON -DORVU_FUZZ=ON -DORVU_PAGE_TESTS=OFF -DORVU_BUILD_BENCH=OFF
step "sanitizers: build" cmake --build build-asan -j "$JOBS"
step "sanitizers: tests" run_tests build-asan
unset ASAN_OPTIONS UBSAN_OPTIONS

# Every fuzz target briefly, in the sanitizer build (a longer run: scripts/fuzz.sh 600).
step "fuzz: 20 s a target" env ORVU_FUZZ_BUILD=build-asan ./scripts/fuzz.sh 20
