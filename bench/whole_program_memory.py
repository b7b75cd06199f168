#!/usr/bin/env python3
"""Whole-program memory and start-up benchmark for the real client.

Starts the release `quellmoor` under its own Xvfb with a fresh HOME and
measures, per run:
  - exec to first window mapped: from just before the exec to the X server's
    first MapNotify of a top-level window of the client;
  - resident memory offline and idle;
  - resident memory once N lines (default 200 000, the flood's ANSI game
    text) arrived over TLS and the client is idle again, and from the two the
    resident bytes per MB of text held (the characters shown, without escape
    sequences and line ends) and per MB received;
  - the client's CPU seconds for 100 PageUp keys typed at 200 000 lines
    (until it is idle again; the median of three batches).
Runs are interleaved when --runs is above 1; the medians are printed last.

    bench/whole_program_memory.py [--build build/release] [--lines 200000]
                                  [--runs 3]

Needs Xvfb, xdotool and openssl. Not run by ./test.
"""
import argparse
import ctypes
import os
import select
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_program as wp  # noqa: E402
from whole_program_flood import FloodServer, flood_text, last_line_shown  # noqa: E402


def print_largest_mappings(pid, count=8):
    """The mappings that hold the most resident memory (for finding where
    it goes)."""
    maps, current = [], None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split()
            if "-" in head[0] and not head[0].endswith(":"):
                current = [0, line.strip()]
                maps.append(current)
            elif head[0] == "Rss:":
                current[0] = int(head[1])
    for rss, name in sorted(maps, reverse=True)[:count]:
        print(f"  {rss / 1024:8.1f} MB  {name}")


def lines_text(count):
    """The flood's text cut to count lines (then the marked last line)."""
    body = flood_text(max(1, count * 110 >> 20) + 1)
    marked = body[body.rfind(b"\x1b[1m"):]
    at = 0
    for _ in range(count - 1):
        at = body.index(b"\n", at) + 1
    return body[:at] + marked


def shown_bytes(payload):
    """The characters the client shows: escape sequences and CR/LF dropped."""
    out = bytearray()
    i = 0
    n = len(payload)
    while i < n:
        c = payload[i]
        if c == 27:
            i += 2
            while i < n and not (0x40 <= payload[i] <= 0x7e):
                i += 1
            i += 1
            continue
        if c not in (10, 13):
            out.append(c)
        i += 1
    return len(out)


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class MapWatch:
    """Watches the root window of a display for the first top-level map."""

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.d = x.XOpenDisplay(display.encode())
        x.XSelectInput(self.d, x.XDefaultRootWindow(self.d), 1 << 19)  # SubstructureNotify
        x.XFlush(self.d)
        self.fd = x.XConnectionNumber(self.d)

    def wait_map(self, deadline):
        event = XEvent()
        while time.monotonic() < deadline:
            while self.x.XPending(self.d):
                self.x.XNextEvent(self.d, ctypes.byref(event))
                if event.type == 19:  # MapNotify
                    return time.monotonic()
            select.select([self.fd], [], [], 0.05)
        return None

    def close(self):
        self.x.XCloseDisplay(self.d)


def launch_timed(build, folder, display, ca):
    """A fresh client; (client, home, env, seconds from just before the exec
    to the X server's first map of a top-level window of it)."""
    home, env = wp.client_env(folder, display, ca)
    watch = MapWatch(display)
    try:
        started = time.monotonic()
        client = wp.start(build, home, env)
        mapped = watch.wait_map(started + 30)
    finally:
        watch.close()
    if mapped is None:
        wp.stop(client)
        raise RuntimeError("the client's window did not appear")
    return client, home, env, mapped - started


def first_map(build, folder, ca):
    """Start-up alone, on an X server of its own so no run inherits another's
    state: exec to first window mapped, in seconds."""
    xvfb, display = wp.start_xvfb()
    client = None
    try:
        client, _, _, seconds = launch_timed(build, folder, display, ca)
        return seconds
    finally:
        wp.stop(client)
        wp.stop(xvfb)


def one_run(build, folder, pki, payload, display):
    ca, cert, key = pki
    server = FloodServer(cert, key, payload)
    client = None
    try:
        client, _, _, first_map_s = launch_timed(build, folder, display, ca)
        xenv = dict(os.environ, DISPLAY=display)
        window = wp.wait_for_window(client, xenv)
        start = wp.cpu_ns(client.pid)
        time.sleep(1)
        baseline = (wp.cpu_ns(client.pid) - start) / 1e9
        idle_rss = wp.status_kb(client.pid, "VmRSS") * 1024
        if os.environ.get("QM_BENCH_SMAPS"):
            print("idle:")
            print_largest_mappings(client.pid)
        wp.type_connect(window, xenv, server.port)
        wp.wait_idle(client.pid, baseline, lambda: server.all_sent, limit=330)
        if not last_line_shown(display):
            raise RuntimeError("the client went idle before the last line was on screen")
        time.sleep(1)
        held_rss = wp.status_kb(client.pid, "VmRSS") * 1024
        if os.environ.get("QM_BENCH_SMAPS"):
            print("held:")
            print_largest_mappings(client.pid)
        # Three batches of 100 (each further back), the median taken.
        batches = []
        for _ in range(3):
            before = wp.cpu_ns(client.pid)
            subprocess.run(["xdotool", "key", "--delay", "0"] + ["Prior"] * 100, env=xenv,
                           timeout=60)
            wp.wait_idle(client.pid, baseline, window=0.3, limit=300)
            batches.append((wp.cpu_ns(client.pid) - before) / 1e9)
        page_cpu = statistics.median(batches)
        return dict(first_map=first_map_s, idle_rss=idle_rss, held_rss=held_rss,
                    page_cpu=page_cpu)
    finally:
        wp.stop(client)
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", nargs="+", type=os.path.abspath, default=[wp.DEFAULT_BUILD],
                        help="one or more build folders; their runs are interleaved")
    parser.add_argument("--lines", type=int, default=200000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    builds = args.build
    wp.check_builds(builds)
    payload = lines_text(args.lines)
    received_mb = len(payload) / (1 << 20)
    held_mb = shown_bytes(payload) / (1 << 20)
    print(f"{args.lines} lines: {received_mb:.2f} MB received, {held_mb:.2f} MB of text held")
    results = {build: [] for build in builds}
    with wp.Bench("qm_memory_", xvfb=False) as bench:
        print(f"{'build':<16} {'first map s':>11} {'idle MB':>8} {'held MB':>8} "
              f"{'MB/MB held':>11} {'MB/MB recv':>11} {'100 PageUp CPU s':>17}  load")
        for _ in range(args.runs):
            for build in builds:
                # A fresh X server each run, so no run inherits another's state.
                xvfb, display = wp.start_xvfb()
                try:
                    r = one_run(build, bench.folder, bench.pki, payload, display)
                finally:
                    wp.stop(xvfb)
                grown = (r["held_rss"] - r["idle_rss"]) / (1 << 20)
                r["per_held"] = grown / held_mb
                r["per_received"] = grown / received_mb
                results[build].append(r)
                print(f"{os.path.basename(build):<16} {r['first_map']:>11.3f} "
                      f"{r['idle_rss'] / (1 << 20):>8.1f} {r['held_rss'] / (1 << 20):>8.1f} "
                      f"{r['per_held']:>11.2f} {r['per_received']:>11.2f} "
                      f"{r['page_cpu']:>17.3f}  {os.getloadavg()[0]:.2f}", flush=True)
        for build in builds:
            rs = results[build]
            med = {k: statistics.median(r[k] for r in rs) for k in rs[0]}
            print(f"median {os.path.basename(build)}: first map {med['first_map']:.3f} s, idle"
                  f" {med['idle_rss'] / (1 << 20):.1f} MB, held {med['held_rss'] / (1 << 20):.1f}"
                  f" MB, {med['per_held']:.2f} MB per MB held ({med['per_received']:.2f} per MB"
                  f" received), 100 PageUp {med['page_cpu']:.3f} CPU s")


if __name__ == "__main__":
    main()
