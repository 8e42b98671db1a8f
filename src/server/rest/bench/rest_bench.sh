#!/bin/sh
# REST benchmark: wrk against portad's GET "/v2/status" and "/v2/pipelineStages", one
# connection per request as the daemons make them, beside nginx serving the same JSON bytes as
# static files on another loopback port in the same run. Prints requests per second, p99
# latency and portad's ratio to nginx.
#   rest_bench.sh PORTAD_BINARY [SECONDS] [CONNECTIONS]
set -e
portad=$1
seconds=${2:-5}
conns=${3:-16}
[ -x "$portad" ] || { echo "usage: $0 PORTAD_BINARY [SECONDS] [CONNECTIONS]" >&2; exit 2; }
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/setup.sh)" >&2; exit 2; }
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "nginx is not installed (scripts/setup.sh)" >&2; exit 2; }

state=$(mktemp -d)
portad_pid=""
nginx_pid=""
cleanup() {
    [ -n "$portad_pid" ] && kill -INT "$portad_pid" 2>/dev/null && wait "$portad_pid" 2>/dev/null
    [ -n "$nginx_pid" ] && kill -QUIT "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$state"
}
trap cleanup EXIT INT TERM

free_port() {
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
# The port portad reports once it listens (it is started on port 0: the system's choice).
portad_port() {
    for _ in $(seq 200); do
        port=$(sed -n "s/^webserver started at: '[^']*:\([0-9]*\)'.*/\1/p" "$1")
        [ -n "$port" ] && echo "$port" && return 0
        sleep 0.1
    done
    echo "portad did not start" >&2
    return 1
}
wait_port() {
    for _ in $(seq 100); do
        curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
        sleep 0.1
    done
    echo "nothing listens on port $1" >&2
    return 1
}

mkdir -p "$state/mnt" "$state/www/v2" "$state/nginx"
printf 'BenchKey-01\n' >"$state/mnt/daemonKey"
ORVU_DAEMON_KEY_FILE="$state/mnt/daemonKey" PORTAD_MOUNT_CONFIG_DIR="$state/mnt" \
PORTAD_SHARED_FILES_DIR="$state/html/" XDG_CONFIG_HOME="$state/xdg" XDG_CACHE_HOME="$state/xdg" \
    "$portad" -a 127.0.0.1 -p 0 -c "$state/config" -L "$state/lib" -P "$state/presets" \
    -l "$state/log" >"$state/portad.log" 2>&1 &
portad_pid=$!
pport=$(portad_port "$state/portad.log")

for r in status pipelineStages; do
    curl -s "http://127.0.0.1:$pport/v2/$r" >"$state/www/v2/$r"
done
nport=$(free_port)
cat >"$state/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $state/nginx/nginx.pid;
error_log $state/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $state/nginx;
    proxy_temp_path $state/nginx;
    fastcgi_temp_path $state/nginx;
    uwsgi_temp_path $state/nginx;
    scgi_temp_path $state/nginx;
    default_type application/json;
    server {
        listen 127.0.0.1:$nport;
        root $state/www;
    }
}
CONF
"$NGINX" -p "$state/nginx" -c "$state/nginx/nginx.conf" 2>>"$state/nginx/error.log" &
nginx_pid=$!
wait_port "$nport"

run() { # url -> "requests/s p99"
    wrk -t2 -c"$conns" -d"${seconds}s" --latency -H "Connection: close" "$1" >"$state/wrk.out" 2>&1
    rps=$(awk '/Requests\/sec/ {print $2}' "$state/wrk.out")
    p99=$(awk '$1 == "99%" {print $2}' "$state/wrk.out")
    echo "$rps $p99"
}

printf '%-20s %-8s %12s %10s\n' resource server "requests/s" "p99"
for r in status pipelineStages; do
    set -- $(run "http://127.0.0.1:$pport/v2/$r")
    prps=$1 pp99=$2
    set -- $(run "http://127.0.0.1:$nport/v2/$r")
    nrps=$1 np99=$2
    printf '%-20s %-8s %12s %10s\n' "$r" portad "$prps" "$pp99"
    printf '%-20s %-8s %12s %10s\n' "$r" nginx "$nrps" "$np99"
    awk -v p="$prps" -v n="$nrps" -v r="$r" \
        'BEGIN { printf "%-20s portad/nginx throughput ratio %.3f\n", r, (n > 0 ? p / n : 0) }'
done
