#!/bin/sh
# Installs what is missing, builds, and runs the appliance's daemons on this machine against
# the simulated board: portad serves the web UI and the REST API on http://localhost:8080.
# portad and lumod's websocket server listen on loopback only, as the web login is off at
# first; RUN_ON_NETWORK=1 has them listen on every address.
# Every folder the daemons use lives under the state folder (.cache/run, or RUN_STATE_DIR); the
# daemon key file there is created with a random key on the first run. Stop with Ctrl-C (the
# configuration is saved).
#
# RUN_BUILD_DIR names a finished build to run as it is (no set-up, no build). A state folder
# serves one run at a time, and each state folder has a dynamic-LUT store and a runtime folder of
# its own, so that two runs on one machine (with their own ports and state folders) never share
# LUTs or FPGA load marks.
set -e
# A shell started in the background of a non-interactive shell ignores SIGINT and cannot trap
# it: start again with SIGINT as it should be, so that a SIGINT to this run's process group
# stops the daemons in order.
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status 2>/dev/null || true)
ignored=${ignored#????????}
if [ -n "$ignored" ] && [ $((0x$ignored & 2)) -ne 0 ]; then
    exec env --default-signal=INT "$0" "$@"
fi
cd "$(dirname "$0")/.."

STATE=${RUN_STATE_DIR:-$(pwd)/.cache/run}
mkdir -p "$STATE"
STATE=$(cd "$STATE" && pwd)
# One run per state folder, refused before any set-up or build: the lock is held for as long
# as this run or a daemon it started lives (they inherit the descriptor; the set-up and the
# build do not).
exec 9>"$STATE/run.lock"
if ! flock -n 9; then
    echo "run.sh: the state folder $STATE is in use by another run; give this one its own" \
        "with RUN_STATE_DIR (and its own PORTAD_PORT and LUMOD_WEBSOCKET_PORT)" >&2
    exit 1
fi

if [ -n "${RUN_BUILD_DIR:-}" ]; then
    BUILD=$(cd "$RUN_BUILD_DIR" && pwd)
else
    ./scripts/setup.sh 9>&-
    JOBS=$(nproc 2>/dev/null || echo 2)
    # The daemons and tools only (the test command builds the tests), as one unity build.
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
        -DORVU_BUILD_TESTS=OFF -DORVU_BUILD_BENCH=OFF >/dev/null 9>&-
    cmake --build build -j "$JOBS" 9>&-
    BUILD=$(pwd)/build
fi

PORT=${PORTAD_PORT:-8080}
# Reached from this machine only, unless asked for: portad's -a and lumod's websocket address.
if [ "${RUN_ON_NETWORK:-}" = 1 ]; then
    LISTEN=""
else
    LISTEN=127.0.0.1
    export LUMOD_WEBSOCKET_ADDRESS="${LUMOD_WEBSOCKET_ADDRESS:-$LISTEN}"
fi
# portad's dynamic-LUT link goes to this run's lumod, on lumod's websocket port.
WS_PORT=${LUMOD_WEBSOCKET_PORT:-5000}
export PORTAD_LUMOD_WEBSOCKET_URL="${PORTAD_LUMOD_WEBSOCKET_URL:-ws://127.0.0.1:$WS_PORT}"
# The shared dynamic-LUT store of this state folder: the daemons' default key is the
# appliance's, which two runs on one machine would share.
DYNLUT_KEY="tn_dynlut_run_$(printf '%s' "$STATE" | cksum | cut -d ' ' -f 1)"
export LUMOD_DYNLUT_KEY="$DYNLUT_KEY" PORTAD_DYNLUT_KEY="$DYNLUT_KEY"
mkdir -p "$STATE/config" "$STATE/library" "$STATE/presets" "$STATE/log" "$STATE/mnt" "$STATE/html"
chmod 700 "$STATE/mnt"
# The daemons' output of the previous run is kept beside this run's.
for name in lumod knobd tetherd fpga-manager; do
    if [ -e "$STATE/log/$name.out" ]; then
        mv -f "$STATE/log/$name.out" "$STATE/log/$name.out.1"
    fi
done
# The run's own runtime folder, empty at each start as after a boot: what lumod marks there
# (an FPGA image load under way) belongs to this run's board, not to another run's.
rm -rf "$STATE/runtime"
mkdir -m 700 "$STATE/runtime"
export XDG_RUNTIME_DIR="$STATE/runtime"
KEY_FILE=$STATE/mnt/daemonKey
if [ ! -s "$KEY_FILE" ]; then
    (umask 077 && head -c 256 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9' | head -c 11 >"$KEY_FILE")
    echo >>"$KEY_FILE"
fi

# The simulated video board: board 0 in the state folder, made afresh on every run (power-up
# reset values); the device library finds it through ORVU_KVX3_SIM.
export ORVU_KVX3_SIM="$STATE/kvx3sim"
"$BUILD"/bin/kvx3sim -d "$ORVU_KVX3_SIM" init 0
# What the board shows at power-up: a 1080i59.94 signal on SDI input 1 carrying colour bars
# over a grey ramp, and a die at 45 C (change them live with the input, picture and temp
# commands).
"$BUILD"/bin/kvx3sim -d "$ORVU_KVX3_SIM" input 0 0 format=2
/usr/bin/python3 platform/kvx3sim/tools/testpicture.py 1920 1080 "$STATE/input-picture"
"$BUILD"/bin/kvx3sim -d "$ORVU_KVX3_SIM" picture 0 0 ycbcr422-10 1920x1080 "$STATE/input-picture"
"$BUILD"/bin/kvx3sim -d "$ORVU_KVX3_SIM" temp 0 45
# The platform root of lumod and knobd: the simulated front panel's files and the FPGA
# manager's, whose image loads the board answers.
PLATFORM_ROOT="$STATE/panel"
knobd/sim/make-panel.sh "$PLATFORM_ROOT" >/dev/null
# The FPGA manager's sysfs files are made afresh on every run, as a boot makes them: a state an
# earlier run's manager left (a load it never ended) does not hold this run's card back.
rm -rf "$PLATFORM_ROOT/sys/class/fpga_manager"

export ORVU_DAEMON_KEY_FILE="$KEY_FILE"
export PORTAD_MOUNT_CONFIG_DIR="$STATE/mnt"
export PORTAD_SHARED_FILES_DIR="$STATE/html/"

# Every daemon runs in a session of its own (setsid), so that the terminal's signals (Ctrl-C)
# reach this command only, which stops them in order.
# portad first; the other daemons talk to it over REST on loopback.
setsid "$BUILD"/bin/portad ${LISTEN:+-a "$LISTEN"} -p "$PORT" -c "$STATE/config" -L "$STATE/library" \
    -P "$STATE/presets" -l "$STATE/log" &
PORTAD=$!
OTHERS=""
LUMOD=""
MANAGER=""
# The ordered stop: lumod (it restores the card and ends its threads in order; a load it is
# inside is left to the FPGA manager), then knobd and tetherd, then portad (it saves the
# configuration), then the board's FPGA manager, which stands for the kernel's. It runs on
# Ctrl-C, SIGINT, SIGTERM or SIGHUP, and also once portad has ended. What already ended is
# skipped; every process started here is waited for, and further signals do not cut it short.
STATUS=0
stop() {
    trap '' INT TERM HUP
    set +e
    for pid in $LUMOD $OTHERS; do
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    kill -INT "$PORTAD" 2>/dev/null
    wait "$PORTAD" 2>/dev/null
    for pid in $MANAGER; do
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    exit "$STATUS"
}
trap stop INT TERM HUP
# The board's FPGA manager says what it answers (each image load and its outcome) in the log
# folder, beside the daemons' output. Like the kernel's it is always there: started again
# whenever it ends, and each start shows what the card holds.
setsid scripts/supervise.sh fpga-manager "$BUILD"/bin/kvx3sim -d "$ORVU_KVX3_SIM" fpga 0 "$PLATFORM_ROOT" \
    >"$STATE/log/fpga-manager.out" 2>&1 &
MANAGER=$!
i=0
until curl -s -o /dev/null "http://127.0.0.1:$PORT/robots.txt"; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$PORTAD" 2>/dev/null; then
        echo "portad did not start" >&2
        STATUS=1
        stop
    fi
    sleep 0.1
done

# The FPGA manager answers every image load once it says it is ready.
i=0
until grep -q "ready" "$STATE/log/fpga-manager.out" 2>/dev/null || [ $i -gt 100 ]; do
    i=$((i + 1))
    sleep 0.1
done

# lumod follows portad's configuration over REST and serves websocket clients on port 5000
# (LUMOD_WEBSOCKET_PORT); no -d: the card search finds the simulated board at index 0. Its
# library folder holds portad's library as "library" below it.
mkdir -p "$STATE/lumod/log" "$STATE/lumod/extra"
# Stand-ins for the system image's BBC and NBCU LUT sets and Colorfront tables, which this tree
# does not hold: the build makes them in its standins/ folder (bin/standin_tables, from the
# engines' BT.2100 maths and the published camera-log formulas). A real extra/ folder or LUMOD_COLORFRONT_LUT_DIR is used instead.
if [ -L "$STATE/lumod/extra/extra" ] || [ ! -e "$STATE/lumod/extra/extra" ]; then
    ln -sfn "$BUILD/standins/extra" "$STATE/lumod/extra/extra"
fi
export LUMOD_COLORFRONT_LUT_DIR="${LUMOD_COLORFRONT_LUT_DIR:-$BUILD/standins/ColorfrontEngineLUTs/}"
# Like knobd and tetherd it is started again whenever it ends (a card it cannot open ends it).
ORVU_PLATFORM_ROOT="$PLATFORM_ROOT" QT_QPA_PLATFORM=offscreen \
    setsid scripts/supervise.sh lumod "$BUILD"/bin/lumod -a 127.0.0.1 -p "$PORT" -l "$STATE/lumod/log" \
    -L "$STATE" -e "$STATE/lumod/extra" >"$STATE/log/lumod.out" 2>&1 &
LUMOD=$!

# tetherd on a pseudo-terminal pair that stands for the USB gadget port.
mkdir -p "$STATE/tether"
ORVU_REST_PORT=$PORT setsid tetherd/run-on-pty.sh "$BUILD" "$STATE/tether" >"$STATE/log/tetherd.out" 2>&1 &
OTHERS="$OTHERS $!"

# knobd on the simulated front panel (key FIFO, LED, fan and GPIO files). Like tetherd it ends
# when a request to portad fails and is started again, as the appliance's init does.
ORVU_PLATFORM_ROOT="$PLATFORM_ROOT" ORVU_TEST_MODE=1 ORVU_REST_PORT=$PORT ORVU_LOG_DIR="$STATE/log" \
    setsid scripts/supervise.sh knobd "$BUILD"/knobd/knobd -m 1 >"$STATE/log/knobd.out" 2>&1 &
OTHERS="$OTHERS $!"

if [ -n "$LISTEN" ]; then
    WHERE="on $LISTEN only (RUN_ON_NETWORK=1: every address)"
else
    WHERE="on every address"
fi
echo "portad:  web UI and REST API on http://localhost:$PORT/ (API page http://localhost:$PORT/api), $WHERE"
echo "lumod:   websocket server on port $WS_PORT, log $STATE/log/lumod.out"
echo "tetherd: USB host end at $STATE/tether/usb-host"
echo "knobd:   panel at $PLATFORM_ROOT (hold the bypass key for 3 s: knobd/sim/press_key.py $PLATFORM_ROOT bypass 3)"
echo "board:   simulated board 0 in $ORVU_KVX3_SIM (inspect: ORVU_KVX3_SIM=$ORVU_KVX3_SIM $BUILD/bin/kvx3sim irq 0)"
echo "         its input, die temperature and FPGA loads: $BUILD/bin/kvx3sim -d $ORVU_KVX3_SIM input 0 0 format=10, temp 0 97, fpgamode 0 never"
echo "state folder $STATE; stop with Ctrl-C"
wait "$PORTAD" || true
stop
