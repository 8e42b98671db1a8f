#!/usr/bin/python3
"""Connections that send nothing, for the tests and benchmarks of the connection cap: one from
each source address given, each opened again when the server ends it (REOPEN seconds later),
until standard input ends; then it closes them all and prints how many it opened.

    quiet_holder.py [--half-head HOLD | --slow-head | --download PATH | --stalled-upload]
                    HOST PORT REOPEN SOURCES...

With --half-head each connection sends half a request head once it is connected and is reset
(closed with a zero linger) HOLD seconds later, and opened again: a crowd that churns. With
--slow-head each sends its request head a byte a second; with --download PATH each sends a GET
of PATH and reads nothing of the answer (with a small receive buffer); with --stalled-upload
each announces an upload of 20 MB, sends its first 64 kB and stops. Each is opened again when
the server answers or ends it.

A source is an address, ADDRESS*N (N connections from it) or ADDRESS+N (one from each of N
addresses counted up from it). Run as a process of its own, so that its loop does not hold up
the test's clients. Prints "held N" once every connection has been started, and "refused" the
first time the server answers one of them 503: it found no room for the crowd, which then holds
every place it can take."""
import ipaddress
import resource
import select
import socket
import struct
import sys
import time


HALF_HEAD = b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\nAcc"
SLOW_HEAD = b"GET /v2/status HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n"
UPLOAD_HEAD = (b"POST /v2/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               b"Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 20000000\r\n\r\n")


def main():
    args = sys.argv[1:]
    hold = None
    kind = "quiet"
    first = b""  # sent once connected
    if args[:1] == ["--half-head"]:
        kind, hold, first, args = "half-head", float(args[1]), HALF_HEAD, args[2:]
    elif args[:1] == ["--slow-head"]:
        kind, first, args = "slow-head", SLOW_HEAD[:1], args[1:]
    elif args[:1] == ["--download"]:
        kind, first, args = "download", b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % args[1].encode(), args[2:]
    elif args[:1] == ["--stalled-upload"]:
        kind, first, args = "stalled-upload", UPLOAD_HEAD + b"--b\r\n" + b"x" * 65536, args[1:]
    host, port, reopen = args[0], int(args[1]), float(args[2])
    sources = []
    for spec in args[3:]:
        if "*" in spec:
            address, count = spec.split("*")
            sources += [address] * int(count)
        elif "+" in spec:
            start, count = spec.split("+")
            sources += [str(ipaddress.ip_address(start) + i) for i in range(int(count))]
        else:
            sources.append(spec)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = len(sources) + 64
    if soft != resource.RLIM_INFINITY and soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    poller = select.epoll()
    socks = {}  # descriptor -> (socket, source)
    resets = []  # (time, socket) to reset, with --half-head
    sent = {}  # descriptor -> head bytes sent, with --slow-head
    opened = 0
    # A download's answer is not read: only its end (or a reset) counts.
    watched = select.EPOLLRDHUP if kind == "download" else select.EPOLLIN | select.EPOLLRDHUP

    def open_from(source):
        nonlocal opened
        s = socket.socket(family)
        if kind == "download":
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.setblocking(False)
        try:
            s.bind((source, 0))
        except OSError:
            s.close()
            return False
        s.connect_ex((host, port))
        poller.register(s.fileno(), watched | (select.EPOLLOUT if first else 0))
        socks[s.fileno()] = (s, source)
        opened += 1
        return True

    refused = False

    def ended(fd):
        # The server answered or ended the connection: a 503 says the crowd is at its limit.
        nonlocal refused
        if not refused:
            try:
                refused = socks[fd][0].recv(12, socket.MSG_PEEK | socket.MSG_DONTWAIT)[9:12] == b"503"
            except OSError:
                pass
            if refused:
                print("refused", flush=True)
        close(fd)

    def close(fd, linger_zero=False):
        s, source = socks.pop(fd)
        sent.pop(fd, None)
        poller.unregister(fd)
        if linger_zero:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()
        due.append((time.monotonic() + reopen, source))

    for source in sources:
        open_from(source)
    poller.register(sys.stdin.fileno(), select.EPOLLIN | select.EPOLLHUP)
    print("held %d" % len(socks), flush=True)
    due = []  # (time, source) to open again
    next_byte = time.monotonic() + 1
    while True:
        for fd, events in poller.poll(0.01 if due or resets else 0.2):
            if fd == sys.stdin.fileno():
                for s, _ in socks.values():
                    s.close()
                try:
                    print("opened %d" % opened, flush=True)
                except BrokenPipeError:
                    pass  # nobody reads it
                return
            if fd not in socks:
                continue
            s = socks[fd][0]
            if events & select.EPOLLOUT and not events & (select.EPOLLERR | select.EPOLLHUP):
                # Connected: the first bytes (and, for half a head, the reset to come).
                poller.modify(fd, watched)
                try:
                    s.settimeout(2)
                    s.sendall(first)
                    s.setblocking(False)
                except OSError:
                    close(fd)
                    continue
                if hold is not None:
                    resets.append((time.monotonic() + hold, s))
                if kind == "slow-head":
                    sent[fd] = 1
                continue
            ended(fd)
        now = time.monotonic()
        if sent and now >= next_byte:
            next_byte = now + 1
            for fd, count in list(sent.items()):
                try:
                    socks[fd][0].send(SLOW_HEAD[count:count + 1])
                    sent[fd] = count + 1
                except OSError:
                    pass
        for _, s in [r for r in resets if r[0] <= now]:
            if s.fileno() in socks and socks[s.fileno()][0] is s:
                close(s.fileno(), linger_zero=True)
        resets = [r for r in resets if r[0] > now]
        ready = [d for d in due if d[0] <= now]
        due = [d for d in due if d[0] > now]
        for _, source in ready:
            if not open_from(source):
                due.append((now + 1, source))


if __name__ == "__main__":
    main()
