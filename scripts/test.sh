#!/bin/sh
# Installs what is missing, builds everything from nothing (a plain and a
# sanitizer build) and runs every test under ctest in both.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh

JOBS=$(nproc 2>/dev/null || echo 2)

run_build() {
    dir=$1; shift
    rm -rf "$dir"
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$JOBS"
    (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

run_build build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DORVU_SANITIZE=ON -DORVU_BUILD_BENCH=OFF
# Every fuzz target briefly (a longer run: scripts/fuzz.sh 600).
./scripts/fuzz.sh 20
echo "All tests passed."
