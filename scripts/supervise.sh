#!/bin/sh
# Runs one daemon and starts it again whenever it ends, as the appliance's init does (see
# scripts/systemd/): tetherd and knobd end with status 1 when a request to portad fails, and
# lumod when it cannot open the card, so that they come back by themselves once portad answers
# again or the card can be opened.
#
#   scripts/supervise.sh NAME COMMAND [ARGUMENT...]
#
# The pause before a restart begins at SUPERVISE_BACKOFF_S seconds (1) and doubles, up to
# SUPERVISE_BACKOFF_MAX_S (5), while the daemon keeps ending within SUPERVISE_STEADY_S (30) of
# its start; a daemon that ran longer than that starts again after the first pause. Every start
# and end is logged on standard error. SIGTERM or SIGINT ends the daemon (with SIGTERM) and then
# the supervisor, without a restart. The daemon gets SIGTERM from the kernel when the supervisor
# ends otherwise (killed with SIGKILL, say), so that it never runs on unguarded.
set -u
NAME=${1:?daemon name}
shift
[ $# -gt 0 ] || { echo "usage: $0 NAME COMMAND [ARGUMENT...]" >&2; exit 2; }
FIRST=${SUPERVISE_BACKOFF_S:-1}
MAX=${SUPERVISE_BACKOFF_MAX_S:-5}
STEADY=${SUPERVISE_STEADY_S:-30}

log() {
    echo "$(date '+%Y-%m-%d %H:%M:%S') supervise: $NAME $*" >&2
}

child=""
stopping=""
stop() {
    stopping=1
    [ -n "$child" ] && kill -TERM "$child" 2>/dev/null
}
trap stop INT TERM

# Waits for the child to end; a trapped signal interrupts wait, so wait again until it has.
# A stop that came while the child was being started (before child was set) ends it first.
reap() {
    [ -n "$stopping" ] && kill -TERM "$child" 2>/dev/null
    while :; do
        wait "$child"
        status=$?
        kill -0 "$child" 2>/dev/null || break
    done
    child=""
}

delay=$FIRST
while [ -z "$stopping" ]; do
    started=$(date +%s)
    setpriv --pdeathsig TERM "$@" &
    child=$!
    log "started (pid $child)"
    reap
    [ -n "$stopping" ] && break
    ran=$(($(date +%s) - started))
    [ "$ran" -ge "$STEADY" ] && delay=$FIRST
    log "ended with status $status after $ran s; starting it again in $delay s"
    # The pause runs as the child too, so that a stop ends it at once.
    sleep "$delay" &
    child=$!
    reap
    delay=$((delay * 2))
    [ "$delay" -gt "$MAX" ] && delay=$MAX
done
log "stopped"
exit 0
