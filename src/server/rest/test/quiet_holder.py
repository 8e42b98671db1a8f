#!/usr/bin/python3
"""Connections that send nothing, for the tests and benchmarks of the connection cap: one from
each source address given, each opened again when the server ends it (REOPEN seconds later),
until standard input ends; then it closes them all and prints how many it opened.

    quiet_holder.py HOST PORT REOPEN SOURCES...

A source is an address, ADDRESS*N (N connections from it) or ADDRESS+N (one from each of N
addresses counted up from it). Run as a process of its own, so that its loop does not hold up
the test's clients. Prints "held N" once every connection has been started."""
import ipaddress
import resource
import select
import socket
import sys
import time


def main():
    host, port, reopen = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    sources = []
    for spec in sys.argv[4:]:
        if "*" in spec:
            address, count = spec.split("*")
            sources += [address] * int(count)
        elif "+" in spec:
            first, count = spec.split("+")
            sources += [str(ipaddress.ip_address(first) + i) for i in range(int(count))]
        else:
            sources.append(spec)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = len(sources) + 64
    if soft != resource.RLIM_INFINITY and soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    poller = select.epoll()
    socks = {}  # descriptor -> (socket, source)
    opened = 0

    def open_from(source):
        nonlocal opened
        s = socket.socket(family)
        s.setblocking(False)
        try:
            s.bind((source, 0))
        except OSError:
            s.close()
            return False
        s.connect_ex((host, port))
        poller.register(s.fileno(), select.EPOLLIN | select.EPOLLRDHUP)
        socks[s.fileno()] = (s, source)
        opened += 1
        return True

    for source in sources:
        open_from(source)
    poller.register(sys.stdin.fileno(), select.EPOLLIN | select.EPOLLHUP)
    print("held %d" % len(socks), flush=True)
    due = []  # (time, source) to open again
    while True:
        for fd, _ in poller.poll(0.05 if due else 0.5):
            if fd == sys.stdin.fileno():
                for s, _ in socks.values():
                    s.close()
                try:
                    print("opened %d" % opened, flush=True)
                except BrokenPipeError:
                    pass  # nobody reads it
                return
            s, source = socks.pop(fd)
            poller.unregister(fd)
            s.close()
            due.append((time.monotonic() + reopen, source))
        now = time.monotonic()
        ready = [d for d in due if d[0] <= now]
        due = [d for d in due if d[0] > now]
        for _, source in ready:
            if not open_from(source):
                due.append((now + 1, source))


if __name__ == "__main__":
    main()
