#!/usr/bin/env python3
"""portad's request path beside what bounds it, in one run.

    bench/portad_http_bench.py BUILD_DIR [seconds] [runs]

GETs: starts portad (BUILD_DIR/bin/portad) in a temporary state folder and nginx with one
worker on another loopback port, whose root holds each route's answer as portad gives it. wrk
(two threads, 20 connections, a new connection per request) loads each in turn, portad and
nginx alternating, `runs` times (3); the script prints the medians of requests per second, the
ratio portad / nginx, each server's 99th-percentile latency and CPU time a request (user and
system, from /proc; steadier than the rates on a loaded machine).

Upload: a 65-point .cube sent by curl to /v2/upload (median of several), against the library's
own read and resample of the same file (BUILD_DIR/bench/utilities_lut_bench, when built).
"""
import os
import json
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
os.environ.setdefault("PORTAD_BIN", os.path.join(os.path.abspath(BUILD), "bin", "portad"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "src", "server", "rest", "test"))
from portad_harness import KEY, Portad, free_port  # noqa: E402

ROUTES = ["/v2/status", "/v2/pipelineStages"]


def cpu_seconds(pids):
    """User and system time of the processes so far."""
    total = 0
    for pid in pids:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def wrk(url, seconds, pids):
    """Requests per second, 99th-percentile latency (ms) and the servers' CPU time a request
    (us)."""
    before = cpu_seconds(pids)
    out = subprocess.run(["wrk", "-t2", "-c20", "-d%ds" % seconds, "--latency",
                          "-H", "Connection: close", "-H", "X-API-KEY: " + KEY, url],
                         capture_output=True, text=True, check=True).stdout
    used = cpu_seconds(pids) - before
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    count = int(re.search(r"(\d+) requests in", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)\b", out)
    scale = {"us": 0.001, "ms": 1.0, "s": 1000.0}[p99.group(2)]
    return rate, float(p99.group(1)) * scale, used / max(1, count) * 1e6


def nginx_workers(master):
    with open("/proc/%d/task/%d/children" % (master.pid, master.pid)) as f:
        return [int(pid) for pid in f.read().split()]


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


def write_cube(path, edge=65):
    n = edge - 1
    with open(path, "w") as f:
        f.write("LUT_3D_SIZE %d\n" % edge)
        for b in range(edge):
            for g in range(edge):
                for r in range(edge):
                    f.write("%.6f %.6f %.6f\n" % ((r / n) ** 0.8, (g / n) ** 1.8 * 0.9 + 0.1 * b / n,
                                                 (b / n) ** 0.5))


def upload_ms(port, cube, count=7):
    times = []
    for _ in range(count):
        start = time.monotonic()
        out = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "X-API-KEY: " + KEY,
                              "-F", "kind=lut_3d", "-F", "entry=5", "-F", "file=@" + cube,
                              "http://127.0.0.1:%d/v2/upload" % port], capture_output=True, text=True)
        times.append((time.monotonic() - start) * 1000)
        if out.stdout != "200":
            raise SystemExit("upload refused: %s" % out.stdout)
    return statistics.median(times)


def parse_ms(cube):
    program = os.path.join(BUILD, "bench", "utilities_lut_bench")
    if not os.path.exists(program):
        return None
    out = subprocess.run([program, "--benchmark_filter=BM_HandlerReadCube65Resample33$",
                          "--benchmark_format=json"], capture_output=True, text=True, check=True,
                         env=dict(os.environ, LUT_BENCH_CUBE=cube)).stdout
    run = json.loads(out)["benchmarks"][0]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["real_time"] * scale


def main():
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with Portad() as d, tempfile.TemporaryDirectory(prefix="nginx-bench-") as root:
        for route in ROUTES:
            path = os.path.join(root, "www", route.lstrip("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(d.request("GET", route, daemon=True).body)
        port = free_port()
        nginx = start_nginx(root, port)
        try:
            workers = nginx_workers(nginx)
            for route in ROUTES:
                ours, theirs = [], []
                for _ in range(runs):
                    ours.append(wrk("http://127.0.0.1:%d%s" % (d.port, route), seconds, [d.proc.pid]))
                    theirs.append(wrk("http://127.0.0.1:%d%s" % (port, route), seconds, workers))
                rate, p99, cpu = (statistics.median(run[i] for run in ours) for i in range(3))
                nginx_rate, nginx_p99, nginx_cpu = (statistics.median(run[i] for run in theirs)
                                                    for i in range(3))
                print("%-20s portad %8.0f req/s  nginx %8.0f req/s  ratio %.2f  p99 portad %.2f ms,"
                      " nginx %.2f ms  CPU a request: portad %.0f us, nginx %.0f us (medians of %d)"
                      % (route, rate, nginx_rate, rate / nginx_rate, p99, nginx_p99, cpu, nginx_cpu, runs))
        finally:
            nginx.terminate()
            nginx.wait()
        cube = os.path.join(root, "grade65.cube")
        write_cube(cube)
        sent = upload_ms(d.port, cube)
        parsed = parse_ms(cube)
        if parsed is None:
            print("65-point .cube upload %.1f ms (utilities_lut_bench not built)" % sent)
        else:
            print("65-point .cube upload %.1f ms  read + resample %.1f ms  ratio %.2f"
                  % (sent, parsed, sent / parsed))


if __name__ == "__main__":
    main()
