#!/bin/sh
# Runs tetherd in the foreground on a pseudo-terminal pair that stands for the USB gadget port.
# tetherd's end is $STATE/ttyGS0; the host's end is $STATE/usb-host (open it with a protocol
# client or "kermit -l $STATE/usb-host"). The OTG status register is a file in the device role.
#
#   tetherd/run-on-pty.sh BUILD_DIR STATE_DIR
#
# REST: http://127.0.0.1:$ORVU_REST_PORT (default 8080) with the key in $ORVU_DAEMON_KEY_FILE
# (default $STATE_DIR/daemonKey, created with a random key when missing). Kermit uploads land in
# $STATE_DIR/upload/upload.pkg unless TETHERD_UPLOAD_PATH says otherwise; the receiver waits
# TETHERD_KERMIT_TIMEOUT_MS (10000) for each packet and gives up at the sixth such time-out or bad
# packet in a row, whatever else the host sends meanwhile.
set -e
BUILD=${1:?build folder}
STATE=${2:?state folder}
mkdir -p "$STATE/upload"
STATE=$(cd "$STATE" && pwd)

: "${ORVU_DAEMON_KEY_FILE:=$STATE/daemonKey}"
if [ ! -s "$ORVU_DAEMON_KEY_FILE" ]; then
    (umask 077; LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 11 >"$ORVU_DAEMON_KEY_FILE")
fi

# Register page with bit 0 of the byte at 0x10 set: the controller is in the device role.
printf '\001' | dd of="$STATE/otg" bs=1 seek=16 conv=notrunc status=none
truncate -s 4096 "$STATE/otg"

# The port pair and tetherd's supervisor get SIGTERM from the kernel when this runner ends
# otherwise (SIGKILL), so that neither outlives it. Links a killed pair left are not taken for
# the new pair's.
rm -f "$STATE/ttyGS0" "$STATE/usb-host"
setpriv --pdeathsig TERM socat "pty,link=$STATE/ttyGS0,raw,echo=0" "pty,link=$STATE/usb-host,raw,echo=0" &
SOCAT=$!
TETHERD=""
SLEEPER=""
# On a stop (or any end) the supervisor and the port pair end too, and are waited for.
stop() {
    trap - EXIT INT TERM
    kill $TETHERD $SOCAT $SLEEPER 2>/dev/null
    wait $TETHERD $SOCAT 2>/dev/null
    exit "$1"
}
trap 'stop $?' EXIT
trap 'stop 0' INT TERM
while [ ! -e "$STATE/ttyGS0" ] || [ ! -e "$STATE/usb-host" ]; do
    kill -0 $SOCAT 2>/dev/null || exit 1
    sleep 0.1
done

export ORVU_DAEMON_KEY_FILE
export ORVU_REST_PORT="${ORVU_REST_PORT:-8080}"
export TETHERD_PORT="$STATE/ttyGS0"
export TETHERD_MEM="$STATE/otg"
export TETHERD_OTG_REGISTER=0x10
export TETHERD_PID_DIR="$STATE"
export TETHERD_CONSOLE="$STATE/console"
export TETHERD_UPLOAD_PATH="${TETHERD_UPLOAD_PATH:-$STATE/upload/upload.pkg}"
export ORVU_LOG_DIR="$STATE"
echo "tetherd: USB host end at $STATE/usb-host"
# Started again whenever it ends (a failed request to portad ends it); the port pair stays, so
# the host keeps its end open across restarts.
setpriv --pdeathsig TERM "$(dirname "$0")/../scripts/supervise.sh" tetherd "$BUILD/tetherd/tetherd" -d &
TETHERD=$!
# The port pair without tetherd, or tetherd without its port, is no USB port: once either has
# ended, this runner ends the other and ends with status 1, saying which (the run command then
# starts it again). They are looked at once a second.
while kill -0 $SOCAT 2>/dev/null && kill -0 $TETHERD 2>/dev/null; do
    sleep 1 &
    SLEEPER=$!
    wait $SLEEPER || :
    SLEEPER=""
done
if kill -0 $SOCAT 2>/dev/null; then
    echo "run-on-pty.sh: tetherd's supervisor (pid $TETHERD) ended; ending the port pair" >&2
else
    echo "run-on-pty.sh: the port pair (socat, pid $SOCAT) ended; ending tetherd" >&2
fi
exit 1
