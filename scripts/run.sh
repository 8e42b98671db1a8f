#!/bin/sh
# Installs what is missing, builds, and runs the appliance's daemons on this machine against
# the simulated board: portad serves the web UI and the REST API on http://localhost:8080.
# Every folder the daemons use lives under the local state folder .cache/run; the daemon key
# file there is created with a random key on the first run. Stop with Ctrl-C (the
# configuration is saved).
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"

STATE=$(pwd)/.cache/run
PORT=${PORTAD_PORT:-8080}
mkdir -p "$STATE/config" "$STATE/library" "$STATE/presets" "$STATE/log" "$STATE/mnt" "$STATE/html"
chmod 700 "$STATE/mnt"
KEY_FILE=$STATE/mnt/daemonKey
if [ ! -s "$KEY_FILE" ]; then
    (umask 077 && head -c 256 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9' | head -c 11 >"$KEY_FILE")
    echo >>"$KEY_FILE"
fi

export ORVU_DAEMON_KEY_FILE="$KEY_FILE"
export PORTAD_MOUNT_CONFIG_DIR="$STATE/mnt"
export PORTAD_SHARED_FILES_DIR="$STATE/html/"
echo "portad: web UI and REST API on http://localhost:$PORT/ (API page http://localhost:$PORT/api)"
echo "        state folder $STATE"
exec ./build/bin/portad -p "$PORT" -c "$STATE/config" -L "$STATE/library" -P "$STATE/presets" \
    -l "$STATE/log"
