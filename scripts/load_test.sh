#!/bin/sh
# Runs a build's whole test suite as a loaded two-core machine would: every test on CPUs 0 and
# 1 only (taskset), ctest with 8 jobs, beside two busy loops on the same two CPUs. Repeats the
# run and lists the tests each run failed; each run's whole output is kept. A test that fails
# here but passes alone waits on a sleep or reads a state before its event: mend it.
#
#   scripts/load_test.sh [BUILD_DIR [RUNS]]      (defaults: build, 3)
#
# LOAD_TEST_CPUS (0,1), LOAD_TEST_JOBS (8) and LOAD_TEST_HOGS (2) change the set-up; arguments
# after RUNS go to ctest (e.g. -R lumod). A sanitizer build (ORVU_SANITIZE=ON) runs with the
# sanitizer options of scripts/test.sh. Ends with status 1 when any run failed.
set -e
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-3}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
CPUS=${LOAD_TEST_CPUS:-0,1}
JOBS=${LOAD_TEST_JOBS:-8}
HOGS=${LOAD_TEST_HOGS:-2}

if [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
    echo "load_test: no built tests in '$BUILD'" >&2
    exit 2
fi
if grep -q '^ORVU_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
logs="$BUILD/load-test"
mkdir -p "$logs"

hogs=""
stop_hogs() {
    for pid in $hogs; do
        kill "$pid" 2>/dev/null || true
    done
    hogs=""
}
trap stop_hogs EXIT
trap 'exit 130' INT TERM
n=0
while [ "$n" -lt "$HOGS" ]; do
    taskset -c "$CPUS" sh -c 'while :; do :; done' &
    hogs="$hogs $!"
    n=$((n + 1))
done

failed=0
run=1
while [ "$run" -le "$RUNS" ]; do
    log="$logs/run-$run.log"
    start=$(date +%s)
    if (cd "$BUILD" && taskset -c "$CPUS" ctest -j "$JOBS" --timeout 600 --output-on-failure "$@") \
        >"$log" 2>&1; then
        result=passed
    else
        result=FAILED
        failed=$((failed + 1))
    fi
    echo "run $run of $RUNS: $result in $(($(date +%s) - start)) s ($(grep -o '[0-9]* tests failed out of [0-9]*' "$log" || echo "see $log"))"
    sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*\([0-9][0-9]* - .*\)/    \1/p' "$log"
    run=$((run + 1))
done
echo "$failed of $RUNS runs failed; logs in $logs"
[ "$failed" -eq 0 ]
