#!/bin/sh
# Installs what is missing, builds, and runs the appliance's daemons on this machine against
# the simulated board: portad serves the web UI and the REST API on http://localhost:8080.
# portad and lumod's websocket server listen on loopback only, as the web login is off at
# first; RUN_ON_NETWORK=1 has them listen on every address.
# Every folder the daemons use lives under the state folder (.cache/run, or RUN_STATE_DIR); the
# daemon key file there is created with a random key on the first run. Stop with Ctrl-C (the
# configuration is saved). The daemons' output goes to the log folder there (portad.out,
# lumod.out, ...). A port that another program holds ends the run at once, naming it.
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
# build do not). The run command that holds it is named in run.pid: its pid and its start time
# (field 22 of /proc/PID/stat), which tells it from a later process with the same pid.
exec 9>"$STATE/run.lock"
started_at() {
    sed -n 's/.*) //p' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 20
}
# Refused while the run command named in run.pid lives, naming it. A record that does not name a
# live process with its start time (empty, damaged, a pid alone, a later process with that pid)
# is a dead run's, unless a run command holds the lock all the same (its record damaged, or not
# written yet).
refuse_while_held() {
    if [ -r "$STATE/run.pid" ] && read -r pid since _ <"$STATE/run.pid"; then
        case "$pid.$since" in
        *[!0-9.]* | .* | *.) ;;
        *)
            if [ "$(started_at "$pid")" = "$since" ]; then
                refuse "$(cat "/proc/$pid/comm" 2>/dev/null), pid $pid"
            fi
            ;;
        esac
    fi
    pid=$(
        exec 9>&-
        run_command_holding
    )
    if [ -n "$pid" ]; then
        refuse "$(cat "/proc/$pid/comm" 2>/dev/null), pid $pid"
    fi
}
# A run command that holds the lock, other than this one: a holder without ORVU_RUN_STATE, which
# a run command exports only for what it starts.
run_command_holding() {
    for pid in $(lock_holders); do
        [ "$pid" != $$ ] || continue
        grep -qszxF "ORVU_RUN_STATE=$STATE" "/proc/$pid/environ" && continue
        [ -e "/proc/$pid" ] || continue
        echo "$pid"
        return
    done
}
refuse() {
    echo "run.sh: the state folder $STATE is in use by another run ($1); give this one its own" \
        "with RUN_STATE_DIR (and its own PORTAD_PORT and LUMOD_WEBSOCKET_PORT)" >&2
    exit 1
}
# Every process of a run carries ORVU_RUN_STATE, its state folder. Once no run command holds
# the folder, those that are still there are a dead run's (its run command ended by SIGKILL,
# say): the pids of the live ones. With a unit's name (ORVU_RUN_UNIT, below), those of that
# unit only. The search itself runs without the variable, so that it does not find itself.
leftovers() {
    (
        unset ORVU_RUN_STATE
        grep -lszxF "ORVU_RUN_STATE=$STATE" /proc/[0-9]*/environ |
            if [ -n "${1:-}" ]; then xargs -r grep -lszxF "ORVU_RUN_UNIT=$1"; else cat; fi |
            sed -n 's,^/proc/\([0-9]*\)/environ$,\1,p' | grep -vx "$$" || true
    )
}
named() {
    for pid in "$@"; do
        printf ' %s %s' "$pid" "$(cat "/proc/$pid/comm" 2>/dev/null)"
    done
}
# The processes that hold the lock (once this one has closed it).
lock_holders() {
    find /proc/[0-9]*/fd -lname "$STATE/run.lock" 2>/dev/null | cut -d / -f 3 | sort -un
}
# A dead run's processes are asked to stop as a stop of the run asks them (SIGTERM; SIGCONT
# lets a stopped one act on it), and what has not ended after 20 s is killed. The run command
# named in run.pid is looked at before each signal: a run that has just taken the lock writes
# it before it starts anything.
signal_leftovers() {
    left=$(leftovers)
    [ -n "$left" ] || return 1
    refuse_while_held
    # shellcheck disable=SC2086
    echo "run.sh: $1:$(named $left)" >&2
    shift
    for signal in "$@"; do
        # shellcheck disable=SC2086
        kill -"$signal" $left 2>/dev/null || true
    done
}
if ! flock -n 9; then
    refuse_while_held
fi
if signal_leftovers "a run on $STATE ended without stopping what it started; ending what it left" TERM CONT; then
    i=0
    while [ -n "$(leftovers)" ] && [ $i -lt 200 ]; do
        i=$((i + 1))
        sleep 0.1
    done
    signal_leftovers "killing what did not end" KILL || true
fi
if ! flock -w 10 9; then
    refuse_while_held
    exec 9>&-
    # shellcheck disable=SC2046
    refuse "the lock $STATE/run.lock is held by:$(named $(lock_holders))"
fi
echo "$$ $(started_at $$)" >"$STATE/run.pid"
export ORVU_RUN_STATE="$STATE"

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
mkdir -p "$STATE/config" "$STATE/library" "$STATE/presets" "$STATE/log" "$STATE/mnt" "$STATE/html" \
    "$STATE/upload"
chmod 700 "$STATE/mnt"
# The daemons' output of the previous run is kept beside this run's.
for name in portad lumod knobd tetherd fpga-manager; do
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
# A software update package uploaded to this run's portad lands in its state folder, as tetherd's
# Kermit uploads do.
export PORTAD_UPDATE_PACKAGE="${PORTAD_UPDATE_PACKAGE:-$STATE/upload/upload.pkg}"

# Every daemon runs in a session of its own (setsid), so that the terminal's signals (Ctrl-C)
# reach this command only, which stops them in order. However this command ends (SIGKILL too),
# the kernel then sends SIGTERM to each process it started (setpriv --pdeathsig): portad, and
# the supervisors, which end their daemons and start them no more (a supervisor's daemon gets
# SIGTERM the same way when the supervisor dies alone).
OWNED="setsid setpriv --pdeathsig TERM"
# portad first; the other daemons talk to it over REST on loopback.
$OWNED "$BUILD"/bin/portad ${LISTEN:+-a "$LISTEN"} -p "$PORT" -c "$STATE/config" -L "$STATE/library" \
    -P "$STATE/presets" -l "$STATE/log" >>"$STATE/log/portad.out" 2>&1 &
PORTAD=$!
# The units that supervise a daemon each, by the variable that holds the pid of what runs them;
# each is started by start_UNIT, with its name in ORVU_RUN_UNIT (the whole unit carries it).
UNITS="lumod tetherd knobd fpga_manager"
lumod=""
tetherd=""
knobd=""
fpga_manager=""
SLEEPER=""
# The ordered stop: lumod (it restores the card and ends its threads in order; a load it is
# inside is left to the FPGA manager), then tetherd and knobd, then portad (it saves the
# configuration), then the board's FPGA manager, which stands for the kernel's. It runs on
# Ctrl-C, SIGINT, SIGTERM or SIGHUP, and also once portad has ended. What already ended is
# skipped; every process started here is waited for, and further signals do not cut it short.
# Whatever of the run is left then (a daemon whose supervisor was killed before it could end
# it, say) is ended as a dead run's leftovers are, killed after 10 s.
STATUS=0
stop() {
    trap '' INT TERM HUP
    set +e
    [ -n "$SLEEPER" ] && kill "$SLEEPER" 2>/dev/null
    for pid in $lumod $tetherd $knobd; do
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    kill -INT "$PORTAD" 2>/dev/null
    wait "$PORTAD" 2>/dev/null
    for pid in $fpga_manager; do
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    end_left "" 0 100 "ending what outlived the stop"
    exit "$STATUS"
}
# Ends what is left of the unit $1 (of the whole run when empty): waits $2 tenths of a second
# for it to end by itself, then asks it to end (SIGTERM; SIGCONT lets a stopped one act on it),
# saying what with $4, and kills what is still there after $3 tenths.
end_left() {
    until_none "$2" "$1" && return 0
    left=$(leftovers "$1")
    # shellcheck disable=SC2086
    echo "run.sh: $4:$(named $left)" >&2
    # shellcheck disable=SC2086
    kill -TERM $left 2>/dev/null
    # shellcheck disable=SC2086
    kill -CONT $left 2>/dev/null
    until_none "$3" "$1" && return 0
    # shellcheck disable=SC2046
    kill -KILL $(leftovers "$1") 2>/dev/null
    return 0
}
# Whether the processes of the unit $2 (of the run when empty) all end within $1 tenths of a
# second.
until_none() {
    i=0
    while [ -n "$(leftovers "$2")" ]; do
        [ $i -lt "$1" ] || return 1
        i=$((i + 1))
        sleep 0.1
    done
}
trap stop INT TERM HUP
# The listeners on portad's port other than those at the address $1: each as its address and, as
# far as ss can tell, the program, such as "127.0.0.1:8080 by python3, pid 4242".
listeners() {
    ss -Hltnp "sport = :$PORT" 2>/dev/null | awk -v skip="$1" '$4 != skip {
        who = ""
        if (match($0, /users:\(\("[^"]*",pid=[0-9]+/)) {
            split(substr($0, RSTART + 9, RLENGTH - 9), f, "\",pid=")
            who = " by " f[1] ", pid " f[2]
        }
        printf "%s%s%s", sep, $4, who
        sep = "; "
    }'
}
port_taken() {
    echo "run.sh: $1${2:+ (taken: $2)}; the run stops: give it a free port with PORTAD_PORT" >&2
    STATUS=1
    stop
}

# The board's FPGA manager says what it answers (each image load and its outcome) in the log
# folder, beside the daemons' output. Like the kernel's it is always there: started again
# whenever it ends, and each start shows what the card holds.
start_fpga_manager() {
    ORVU_RUN_UNIT=fpga-manager $OWNED scripts/supervise.sh fpga-manager \
        "$BUILD"/bin/kvx3sim -d "$ORVU_KVX3_SIM" fpga 0 "$PLATFORM_ROOT" \
        >>"$STATE/log/fpga-manager.out" 2>&1 &
    fpga_manager=$!
}
start_fpga_manager

# portad says where it listens once it does ("webserver started at: '127.0.0.1:8080'"), or that
# it cannot, and then runs on without a socket. Nothing that speaks to portad (with the daemon
# key) starts before it listens on the port asked: another program on the port would get every
# request.
i=0
until grep -qs "^webserver started at: '[^']*:$PORT'" "$STATE/log/portad.out"; do
    if grep -qs "^Error: Could not load the webserver!" "$STATE/log/portad.out"; then
        port_taken "portad could not listen on port $PORT" "$(listeners)"
    fi
    i=$((i + 1))
    if [ $i -gt 300 ] || ! kill -0 "$PORTAD" 2>/dev/null; then
        echo "run.sh: portad did not start (its output: $STATE/log/portad.out)" >&2
        STATUS=1
        stop
    fi
    sleep 0.1
done
# On loopback only, portad has 127.0.0.1: a program on ::1 (or on every address, IPv6 only)
# with the port would answer http://localhost:PORT/ in a browser that tries IPv6 first.
if [ -n "$LISTEN" ]; then
    other=$(listeners "$LISTEN:$PORT")
    if [ -n "$other" ]; then
        port_taken "another program listens on port $PORT, where http://localhost:$PORT/ may lead (portad has $LISTEN only)" \
            "$other"
    fi
fi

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
start_lumod() {
    ORVU_RUN_UNIT=lumod ORVU_PLATFORM_ROOT="$PLATFORM_ROOT" QT_QPA_PLATFORM=offscreen \
        $OWNED scripts/supervise.sh lumod "$BUILD"/bin/lumod -a 127.0.0.1 -p "$PORT" -l "$STATE/lumod/log" \
        -L "$STATE" -e "$STATE/lumod/extra" >>"$STATE/log/lumod.out" 2>&1 &
    lumod=$!
}
start_lumod

# tetherd on a pseudo-terminal pair that stands for the USB gadget port.
mkdir -p "$STATE/tether"
start_tetherd() {
    ORVU_RUN_UNIT=tetherd ORVU_REST_PORT=$PORT $OWNED tetherd/run-on-pty.sh "$BUILD" "$STATE/tether" \
        >>"$STATE/log/tetherd.out" 2>&1 &
    tetherd=$!
}
start_tetherd

# knobd on the simulated front panel (key FIFO, LED, fan and GPIO files). Like tetherd it ends
# when a request to portad fails and is started again, as the appliance's init does.
start_knobd() {
    ORVU_RUN_UNIT=knobd ORVU_PLATFORM_ROOT="$PLATFORM_ROOT" ORVU_TEST_MODE=1 ORVU_REST_PORT=$PORT \
        ORVU_LOG_DIR="$STATE/log" $OWNED scripts/supervise.sh knobd "$BUILD"/knobd/knobd -m 1 \
        >>"$STATE/log/knobd.out" 2>&1 &
    knobd=$!
}
start_knobd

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

# The run watches portad and each unit, once a second. portad's end (it was killed, say) stops
# the run with status 1. A unit that ended (its supervisor, or tetherd's runner, was killed) is
# started again once what it left has ended: no daemon runs unguarded, and the USB port pair
# is never left without tetherd or tetherd without it.
while :; do
    if ! kill -0 "$PORTAD" 2>/dev/null; then
        status=0
        wait "$PORTAD" || status=$?
        echo "run.sh: portad (pid $PORTAD) ended with status $status; stopping the run" >&2
        STATUS=1
        stop
    fi
    for unit in $UNITS; do
        eval "pid=\$$unit"
        kill -0 "$pid" 2>/dev/null && continue
        status=0
        wait "$pid" || status=$?
        case $unit in
        tetherd) what="tetherd's runner (run-on-pty.sh, pid $pid)" name=tetherd ;;
        fpga_manager) what="the FPGA manager's supervisor (pid $pid)" name=fpga-manager ;;
        *) what="$unit's supervisor (pid $pid)" name=$unit ;;
        esac
        echo "run.sh: $what ended with status $status; starting it again" >&2
        end_left "$name" 50 50 "ending what it left"
        "start_$unit"
    done
    sleep 1 &
    SLEEPER=$!
    wait "$SLEEPER" || true
    SLEEPER=""
done
