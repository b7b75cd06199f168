#!/usr/bin/env python3
"""What nothing to do costs, and how soon a line is seen: the real client.

Starts the release `quellmoor` under its own Xvfb with a fresh HOME, connected
in text mode over TLS to a local server, and reports per run:
  - idle: CPU seconds per minute and wake-ups per second while connected with
    nothing arriving. Wake-ups are context switches (voluntary and
    involuntary, from /proc/<pid>/task/<tid>/status) of the GUI thread (the
    task whose id is the process id); the figure for all threads together
    (audio, updater, toolkit helper threads) is reported beside it.
  - latency: from the server sending one short line to the first X damage
    (XDamage on the root window) inside the main output, over --lines lines
    sent at random phases; median and p90 in ms.
  - split record: from the last TCP segment of one 4 KB TLS record to the
    first X damage in the main output, the record sent whole, in 1448-byte
    segments 0, 2 and 10 ms apart, and in 1-byte segments (--records of each,
    median and p90); then the GUI thread's wake-ups per second while the
    server stalls with half a record sent (--stall-seconds).
  - flood: the CPU seconds of a 10 MB ANSI flood (bench/whole_program_flood.py),
    once on the machine as it is and once with every core busy (one busy loop
    per core at normal priority).
Runs are interleaved (--runs, default 3; with several builds, one run of each
in turn); medians are printed at the end with the load average seen before
each run.

    bench/idle_latency.py [--build build/release [other builds]] [--runs 3] [--idle-seconds 20]
                          [--settle-seconds 12] [--lines 40] [--flood-mb 10] [--no-flood]
                          [--records 20] [--stall-seconds 10]

Needs Xvfb, xdotool, openssl, libXdamage and a C compiler. Not run by ./test.
"""
import argparse
import ctypes
import os
import random
import select
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_program as wp  # noqa: E402
import whole_program_flood as flood  # noqa: E402


def switches(pid):
    """(GUI thread, all threads) context switches of pid."""
    gui = total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                n = sum(int(line.split()[1]) for line in f
                        if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
        except (OSError, ValueError):
            continue
        total += n
        if int(tid) == pid:
            gui = n
    return gui, total


class XDamageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong),
                ("damage", ctypes.c_ulong), ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("timestamp", ctypes.c_ulong), ("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("gx", ctypes.c_short), ("gy", ctypes.c_short),
                ("gwidth", ctypes.c_ushort), ("gheight", ctypes.c_ushort)]


class DamageWatch:
    """Every drawing on the screen, as raw rectangles in root coordinates."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xd = ctypes.CDLL("libXdamage.so.1")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_int)]
        self.xd.XDamageCreate.restype = ctypes.c_ulong
        self.xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.d = self.x.XOpenDisplay(display.encode())
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.xd.XDamageQueryExtension(self.d, ctypes.byref(event_base),
                                             ctypes.byref(error_base)):
            raise RuntimeError("no DAMAGE extension")
        self.notify = event_base.value  # XDamageNotify is 0
        self.xd.XDamageCreate(self.d, self.x.XDefaultRootWindow(self.d), 0)  # raw rectangles
        self.x.XFlush(self.d)
        self.fd = self.x.XConnectionNumber(self.d)
        self.buffer = ctypes.create_string_buffer(256)

    def rectangles(self, timeout):
        """Damage rectangles (x, y, w, h) that arrive within timeout seconds."""
        out = []
        if not self.x.XPending(self.d):
            select.select([self.fd], [], [], timeout)
        while self.x.XPending(self.d):
            self.x.XNextEvent(self.d, self.buffer)
            e = XDamageEvent.from_buffer(self.buffer)
            if e.type == self.notify:
                out.append((e.x, e.y, e.width, e.height))
        return out

    def close(self):
        self.x.XCloseDisplay(self.d)


def window_origin(display, window):
    xenv = dict(os.environ, DISPLAY=display)
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=xenv,
                              capture_output=True, text=True, timeout=10).stdout
    g = dict(line.split("=") for line in geometry.split())
    return int(g["X"]), int(g["Y"])


def first_damage_in(watch, area, since, limit=2):
    """The time of the first drawing inside area after since, or None."""
    left, right, top, bottom = area
    while time.monotonic() - since < limit:
        for x, y, w, h in watch.rectangles(0.5):
            if x < right and x + w > left and y < bottom and y + h > top:
                return time.monotonic()
    return None


# How a 4 KB record reaches the client: (name, segment bytes, gap seconds).
# 1448 bytes is what one Ethernet segment carries.
SPLIT_CASES = [("whole", 1 << 20, 0), ("1448/0ms", 1448, 0), ("1448/2ms", 1448, 0.002),
               ("1448/10ms", 1448, 0.010), ("1byte", 1, 0)]


def split_records(args, server, pid, watch, area):
    """From the last segment of a 4 KB record to the first drawing in the main
    output, per way of cutting it (median and p90); then the GUI thread's
    wake-ups per second while half a record waits."""
    text = b"".join(b"record line %02d %s\r\n" % (i, b"x" * 47) for i in range(64))
    assert len(text) == 4096
    rng = random.Random(12)
    out = {}
    for name, segment, gap in SPLIT_CASES:
        delays = []
        for _ in range(args.records):
            time.sleep(rng.uniform(0.15, 0.25))
            watch.rectangles(0)
            sent = server.send_cut(text, segment, gap)
            seen = first_damage_in(watch, area, sent)
            if seen is None:
                raise RuntimeError(f"a {name} record never reached the screen")
            delays.append((seen - sent) * 1000)
        out[name] = statistics.median(delays)
        out[name + " p90"] = wp.percentile(delays, 0.9)

    # Half a record, then nothing: the client can do nothing until the rest.
    raw = server.record(text)
    time.sleep(0.5)
    server.raw.sendall(raw[:len(raw) // 2])
    time.sleep(1)
    (gui0, _), t0 = switches(pid), time.monotonic()
    time.sleep(args.stall_seconds)
    (gui1, _), t1 = switches(pid), time.monotonic()
    out["stall_wakes"] = (gui1 - gui0) / (t1 - t0)
    watch.rectangles(0)
    server.raw.sendall(raw[len(raw) // 2:])
    if first_damage_in(watch, area, time.monotonic()) is None:
        raise RuntimeError("the rest of the stalled record never reached the screen")
    return out


def idle_and_latency(args, build, bench):
    ca, cert, key = bench.pki
    server = wp.LineServer(cert, key)
    client = None
    try:
        client, _, window = wp.start_connected(build, bench.folder, bench.display, ca,
                                               server.port)
        wx, wy = window_origin(bench.display, window)
        if not server.connected.wait(30):
            raise RuntimeError("the client did not connect")
        server.send(b"Welcome to the bench.\r\n")
        # The toolkit blinks the input line's caret for 10 s after the last
        # key (the connect command typed): idle starts after that.
        time.sleep(args.settle_seconds)
        cpu0, (gui0, all0), t0 = wp.cpu_ns(client.pid), switches(client.pid), time.monotonic()
        time.sleep(args.idle_seconds)
        cpu1, (gui1, all1), t1 = wp.cpu_ns(client.pid), switches(client.pid), time.monotonic()
        span = t1 - t0
        idle = dict(cpu_min=(cpu1 - cpu0) / 1e9 * 60 / span, gui_wakes=(gui1 - gui0) / span,
                    all_wakes=(all1 - all0) / span)

        # The main output: the text area of the 984 by 728 window.
        area = (wx + 3, wx + 800, wy + 40, wy + 670)
        watch = DamageWatch(bench.display)
        rng = random.Random(11)
        delays = []
        try:
            for i in range(args.lines):
                time.sleep(rng.uniform(0.15, 0.25))
                watch.rectangles(0)  # drop what came before
                start = time.monotonic()
                server.send(b"a short line %d\r\n" % i)
                seen = first_damage_in(watch, area, start)
                if seen is None:
                    raise RuntimeError("a line never reached the screen")
                delays.append((seen - start) * 1000)
            delays.sort()
            idle.update(median=statistics.median(delays), p90=wp.percentile(delays, 0.9))
            if args.records:
                idle.update(split_records(args, server, client.pid, watch, area))
        finally:
            watch.close()
        return idle
    finally:
        wp.stop(client)
        server.close()


class BusyCores:
    def __init__(self):
        self.workers = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                        for _ in range(os.cpu_count() or 1)]
        time.sleep(0.5)

    def stop(self):
        for w in self.workers:
            w.kill()
        for w in self.workers:
            w.wait()


def flood_cpu(args, build, bench):
    return flood.one_run(bench, build, megabytes=args.flood_mb)["cpu"]


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", nargs="+", type=os.path.abspath, default=[wp.DEFAULT_BUILD])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--idle-seconds", type=float, default=20)
    parser.add_argument("--lines", type=int, default=40)
    parser.add_argument("--settle-seconds", type=float, default=12)
    parser.add_argument("--flood-mb", type=int, default=10)
    parser.add_argument("--no-flood", action="store_true")
    parser.add_argument("--records", type=int, default=20,
                        help="4 KB records per way of cutting them (0: no split-record cases)")
    parser.add_argument("--stall-seconds", type=float, default=10)
    args = parser.parse_args()
    wp.check_builds(args.build)
    results = {build: [] for build in args.build}
    with wp.Bench("qm_idle_") as bench:
        print(f"{'build':<24} {'run':>3} {'load':>5} {'idle CPU s/min':>14} {'GUI wakes/s':>11} "
              f"{'all wakes/s':>11} {'line ms med':>11} {'p90':>6} {'flood CPU s':>11} "
              f"{'loaded':>7}")

        def line(build, n, r):
            print(f"{build[-24:]:<24} {n:>3} {r['load']:>5.2f} {r['cpu_min']:>14.3f} "
                  f"{r['gui_wakes']:>11.1f} {r['all_wakes']:>11.1f} {r['median']:>11.2f} "
                  f"{r['p90']:>6.2f} {r.get('flood', float('nan')):>11.3f} "
                  f"{r.get('loaded', float('nan')):>7.3f}", flush=True)
            if args.records:
                print(f"{'':<24} {'':>3} {'4 KB record ms (median/p90):':>30} "
                      + " ".join(f"{c[0]} {r[c[0]]:.2f}/{r[c[0] + ' p90']:.2f}"
                                 for c in SPLIT_CASES)
                      + f"; half record stalled: {r['stall_wakes']:.1f} GUI wakes/s", flush=True)

        for n in range(args.runs):
            for build in args.build:
                load = load_average()
                r = idle_and_latency(args, build, bench)
                r["load"] = load
                if not args.no_flood:
                    r["flood"] = flood_cpu(args, build, bench)
                    busy = BusyCores()
                    try:
                        r["loaded"] = flood_cpu(args, build, bench)
                    finally:
                        busy.stop()
                results[build].append(r)
                line(build, n + 1, r)
        for build in args.build:
            rs = results[build]
            line(build, "med", {k: statistics.median(r[k] for r in rs) for k in rs[0]})


if __name__ == "__main__":
    main()
