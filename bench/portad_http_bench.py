#!/usr/bin/env python3
"""GET throughput of the running portad beside a single-worker nginx serving the same bytes.

    bench/portad_http_bench.py BUILD_DIR [seconds]

Starts portad (BUILD_DIR/bin/portad) in a temporary state folder and nginx with one worker on
another loopback port, whose root holds each route's answer as portad gives it. wrk (two
threads, 20 connections, a new connection per request) loads each in turn; the script prints
requests per second, the ratio portad / nginx and portad's 99th-percentile latency per route.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
os.environ.setdefault("PORTAD_BIN", os.path.join(os.path.abspath(BUILD), "bin", "portad"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "src", "server", "rest", "test"))
from portad_harness import KEY, Portad, free_port  # noqa: E402

ROUTES = ["/v2/status", "/v2/pipelineStages"]


def wrk(url, seconds):
    out = subprocess.run(["wrk", "-t2", "-c20", "-d%ds" % seconds, "--latency",
                          "-H", "Connection: close", "-H", "X-API-KEY: " + KEY, url],
                         capture_output=True, text=True, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}[p99.group(2)]
    return rate, float(p99.group(1)) * scale


def start_nginx(root, port):
    conf = os.path.join(root, "nginx.conf")
    with open(conf, "w") as f:
        f.write("""worker_processes 1;
daemon off;
error_log %(r)s/error.log;
pid %(r)s/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path %(r)s/tmp; proxy_temp_path %(r)s/tmp; fastcgi_temp_path %(r)s/tmp;
  uwsgi_temp_path %(r)s/tmp; scgi_temp_path %(r)s/tmp;
  default_type application/json;
  server { listen 127.0.0.1:%(p)d; root %(r)s/www; }
}
""" % {"r": root, "p": port})
    os.makedirs(os.path.join(root, "tmp"), exist_ok=True)
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    proc = subprocess.Popen([nginx, "-c", conf, "-p", root], stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return proc


def main():
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with Portad() as d, tempfile.TemporaryDirectory(prefix="nginx-bench-") as root:
        for route in ROUTES:
            path = os.path.join(root, "www", route.lstrip("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(d.request("GET", route, daemon=True).body)
        port = free_port()
        nginx = start_nginx(root, port)
        try:
            for route in ROUTES:
                ours, p99 = wrk("http://127.0.0.1:%d%s" % (d.port, route), seconds)
                theirs, _ = wrk("http://127.0.0.1:%d%s" % (port, route), seconds)
                print("%-20s portad %8.0f req/s  nginx %8.0f req/s  ratio %.2f  portad p99 %.2f ms"
                      % (route, ours, theirs, ours / theirs, p99))
        finally:
            nginx.terminate()
            nginx.wait()


if __name__ == "__main__":
    main()
