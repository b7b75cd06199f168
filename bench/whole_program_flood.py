#!/usr/bin/env python3
"""Whole-program flood benchmark: how fast the real client shows a flood.

Starts the release `quellmoor` under its own Xvfb with a fresh HOME, has it
connect in text mode ("ssl PORT" typed at the offline input line) over TLS to
a local flood server, which sends N MB of ANSI game text (lines of 60-100
characters, about one word in seven coloured) as fast as the socket takes it.

Reports, per size: the client's CPU seconds and wall seconds from the first
byte sent until the client is idle again (the last line shown), the longest
stretch the GUI thread spent between two looks at its event loop during the
flood (a tick or a paint; measured by bench/gui_stall_probe.c preloaded), the
X server's CPU in the same span, the client's peak resident memory, and the
client's CPU per minute while it stays connected with nothing arriving.

    bench/whole_program_flood.py [--build build/release] [--sizes 10 50]
                                 [--idle-seconds 20] [--single-line]
                                 [--paced LINES_PER_S SECONDS]
                                 [--session-log] [--live-view]
                                 [--speech [SPEAK_MS]] [--speechd]

--paced sends lines at that rate for that long instead of a size (the
sizes are then ignored). Each of --session-log, --live-view and --speech adds
a run with that setting on beside the run with every setting off, per size:
--session-log ticks Log Every Session; --live-view switches the live view on
(view.cfg) and presses Page Up 3 s after the first byte, so the flood arrives
in the strip under a locked output (use --paced, or the flood is over first),
and reports the strip's longest stall: the longest stretch while text still
arrived in which the strip's pixels did not change; --speech turns
screen-reader mode on, speaking to a speech service of the run's own that
takes SPEAK_MS (default 300) per message, or with --speechd to a silent
speech-dispatcher started in the run's folder, and reports the messages it got
and the lines the client said it skipped.

Needs Xvfb, xdotool, openssl and a C compiler. Not run by ./test.
"""
import argparse
import ctypes
import os
import random
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_program as wp  # noqa: E402

WORDS = ("the a of to and in you that it was for on are as with his they at be this "
         "from have or one had by word but not what all were we when your can said "
         "there use an each which she do how their if will up other about out many "
         "then them these so some her would make like him into time has look two more "
         "write go see number no way could people my than first water been call who "
         "oil its now find long down day did get come made may part goblin sword "
         "dragon tavern north ancient shadow torch gold silver moor mist raven").split()


def flood_text(megabytes, single_line=False):
    """ANSI game text of the size given, ending in one marked line; with
    single_line all of it but the marked line is one line."""
    rng = random.Random(7)
    lines = []
    size = 0
    # Two megabytes of distinct lines, repeated to the size asked.
    while size < 2 << 20:
        target = rng.randint(60, 100)
        words, length = [], 0
        while length < target:
            w = rng.choice(WORDS)
            length += len(w) + 1
            if rng.randrange(7) == 0:
                w = "\x1b[3%dm%s\x1b[0m" % (rng.randint(1, 6), w)
            words.append(w)
        line = " ".join(words) + (" " if single_line else "\r\n")
        lines.append(line)
        size += len(line)
    block = "".join(lines).encode()
    total = megabytes << 20
    body = (block * (total // len(block) + 1))[:total]
    body = body[:body.rfind(b" " if single_line else b"\n") + 1]
    if single_line:
        body += b"\r\n"
    # The last line alone is bright white (the flood uses colours 1-6 and
    # normal white): its glyphs on the screen show that the whole flood
    # arrived.
    return body + b"\x1b[1m\x1b[37mflood complete\x1b[0m\r\n"


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def last_line_shown(display):
    """Whether the screen shows the bright white glyphs of the last line."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    image = x.XGetImage(d, x.XDefaultRootWindow(d), 0, 0, 1280, 1024, 0xffffffff, 2).contents
    raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    x.XCloseDisplay(d)
    # Bright white glyph pixels are greys above any normal white (at most
    # 159); look only inside the text area of the 984 by 728 window.
    count = 0
    for y in range(40, 670):
        row = raw[y * image.bytes_per_line + 3 * 4:y * image.bytes_per_line + 800 * 4]
        for i in range(0, len(row), 4):
            b, g, r = row[i], row[i + 1], row[i + 2]
            if r == g == b and 0xa0 < r < 0xff:
                count += 1
    return count > 20


class FloodServer:
    """One TLS text connection: sends the flood (all at once, or rate lines a
    second), then keeps the line open."""

    def __init__(self, cert, key, payload, rate=0):
        self.context, self.listener = wp.tls_listener(cert, key)
        self.port = self.listener.getsockname()[1]
        self.payload = payload
        self.rate = rate
        self.first_byte = None
        self.all_sent = None
        self.connection = None
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            raw, _ = self.listener.accept()
            self.connection = self.context.wrap_socket(raw, server_side=True)
            self.first_byte = time.monotonic()
            if self.rate:
                lines = self.payload.splitlines(keepends=True)
                for i, line in enumerate(lines):
                    delay = self.first_byte + i / self.rate - time.monotonic()
                    if delay > 0:
                        time.sleep(delay)
                    self.connection.sendall(line)
            else:
                self.connection.sendall(self.payload)
            self.all_sent = time.monotonic()
            while self.connection.recv(4096):
                pass
        except OSError:
            pass

    def close(self):
        # Shut down first and let the thread return before the descriptors
        # are freed: a thread still in sendall would otherwise write into
        # whatever the next open() got the same number for.
        for s in (self.connection, self.listener):
            try:
                if s:
                    s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self.thread.join(10)
        wp.close_all(self.connection, self.listener)


def paced_text(rate, seconds):
    """rate * seconds lines of the flood's kind, the last one marked."""
    lines = flood_text(2).splitlines(keepends=True)[:-1]
    count = int(rate * seconds)
    body = b"".join(lines[i % len(lines)] for i in range(count - 1))
    return body + b"\x1b[1m\x1b[37mflood complete\x1b[0m\r\n"


class StripWatch:
    """Samples the live view's strip (found by its border's light grey line)
    every 5 ms and keeps the times its pixels changed."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = display
        self.changes = []
        self.stop = False
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def grab(self, d, root, y, height):
        image = self.x.XGetImage(d, root, 0, y, 1280, height, 0xffffffff, 2)
        if not image:
            return b""
        raw = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
        self.x.XFree(image.contents.data)
        self.x.XFree(image)
        return raw

    def border(self, d, root):
        raw = self.grab(d, root, 0, 1024)
        stride = len(raw) // 1024
        for y in range(1024):
            row = raw[y * stride:(y + 1) * stride]
            if row.count(b"\xa0\xa0\xa0") > 200:
                return y
        return None

    def watch(self):
        d = self.x.XOpenDisplay(self.display.encode())
        root = self.x.XDefaultRootWindow(d)
        top = None
        last = None
        while not self.stop:
            if top is None:
                top = self.border(d, root)
                if top is None:
                    time.sleep(0.005)
                    continue
                top += 6
            raw = self.grab(d, root, top, 60)
            if raw != last:
                self.changes.append(time.monotonic())
                last = raw
            time.sleep(0.005)
        self.x.XCloseDisplay(d)

    def longest(self, start, end):
        """The longest stretch in [start, end] with no change."""
        times = [start] + [t for t in self.changes if start < t < end] + [end]
        return max(b - a for a, b in zip(times, times[1:]))


SESSION_LOG = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<keeping>\n'
               "  <log_every_session>1</log_every_session>\n</keeping>\n")


def one_run(bench, build, megabytes=10, single_line=False, paced=None, idle_seconds=0,
            session_log=False, live_view=False, speech=None):
    """One flood into a freshly started client; speech is a
    speech service of whole_program (screen-reader mode on) or None."""
    ca, cert, key = bench.pki
    payload = paced_text(*paced) if paced else flood_text(megabytes, single_line)
    server = FloodServer(cert, key, payload, paced[0] if paced else 0)
    home, env = wp.client_env(bench.folder, bench.display, ca)
    if live_view:
        wp.settings_file(home, "view.cfg", "live_view 1\n")
    if session_log:
        wp.settings_file(home, "keeping.cfg", SESSION_LOG)
    if speech:
        wp.screen_reader_on(speech.path)(home, env)
    stall_log = tempfile.mkstemp(dir=bench.folder, prefix="stalls")[1]
    env.update(LD_PRELOAD=bench.probe, QM_STALL_PROBE_LOG=stall_log)
    client = wp.start(build, home, env)
    xenv = dict(os.environ, DISPLAY=bench.display)
    try:
        window = wp.wait_for_window(client, xenv)
        start = wp.cpu_ns(client.pid)
        time.sleep(1)
        baseline = (wp.cpu_ns(client.pid) - start) / 1e9  # CPU seconds per second, offline
        wp.type_connect(window, xenv, server.port)
        deadline = time.monotonic() + 30
        while server.first_byte is None:
            if time.monotonic() > deadline:
                raise RuntimeError("the client did not connect")
            time.sleep(0.001)
        watch = None
        if live_view:
            # Read back once more than a window of text is there (a paced
            # flood's first seconds; all of it at full speed).
            time.sleep(3)
            subprocess.run(["xdotool", "key", "Prior"], env=xenv, timeout=10)
            watch = StripWatch(bench.display)
        first, end = wp.wait_idle(client.pid, baseline, lambda: server.all_sent,
                                 also=bench.xvfb.pid)
        strip = None
        if watch:
            watch.stop = True
            watch.thread.join(10)
            if not watch.changes:
                raise RuntimeError("the live view's strip never showed")
            strip = watch.longest(watch.changes[0], server.all_sent)
        if not last_line_shown(bench.display):
            raise RuntimeError("the client went idle before the last line was on screen")
        result = dict(mb=megabytes, wall=end[0] - server.first_byte,
                      cpu=(end[1] - first[1]) / 1e9, x_cpu=(end[2] - first[2]) / 1e9,
                      longest=wp.longest_stall(stall_log, server.first_byte, end[0]),
                      sent=server.all_sent - server.first_byte, strip=strip,
                      rss_mb=wp.status_kb(client.pid, "VmHWM") / 1024, idle=None)
        if idle_seconds > 0:
            time.sleep(1)
            before = wp.cpu_ns(client.pid)
            time.sleep(idle_seconds)
            result["idle"] = (wp.cpu_ns(client.pid) - before) / 1e9 * 60 / idle_seconds
        if speech:
            texts = speech.texts()
            result["spoken"] = len(texts)
            result["skipped"] = sum(int(t.split()[0]) for t in texts
                                    if t.endswith((" lines skipped", " line skipped")))
        return result
    finally:
        wp.stop(client)
        server.close()


def with_setting(bench, build, setting, speak_ms=300, speechd=False, **flood):
    """one_run with one setting on ("session log", "live view", "speech") or
    none (None); speech speaks to the benchmark's own SSIP peer taking
    speak_ms a message, or with speechd to a silent speech-dispatcher."""
    if setting != "speech":
        return one_run(bench, build, session_log=setting == "session log",
                       live_view=setting == "live view", **flood)
    service = wp.speech_service(bench.folder, f"ssip{time.monotonic_ns()}", speak_ms, speechd)
    try:
        return one_run(bench, build, speech=service, **flood)
    finally:
        service.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=os.path.abspath, default=wp.DEFAULT_BUILD)
    parser.add_argument("--sizes", type=int, nargs="+", default=[10, 50])
    parser.add_argument("--idle-seconds", type=float, default=20)
    parser.add_argument("--single-line", action="store_true",
                        help="the whole flood as one line (then the marked line)")
    parser.add_argument("--paced", type=float, nargs=2, metavar=("LINES_PER_S", "SECONDS"),
                        help="lines at that rate for that long, in place of the sizes")
    parser.add_argument("--session-log", action="store_true",
                        help="each size also with the session log on")
    parser.add_argument("--live-view", action="store_true",
                        help="each size also with the live view on and opened (Page Up)")
    parser.add_argument("--speech", type=int, nargs="?", const=300, metavar="SPEAK_MS",
                        help="each size also with screen-reader mode on")
    parser.add_argument("--speechd", action="store_true",
                        help="speech to a silent speech-dispatcher of the run's own")
    args = parser.parse_args()
    if args.paced:
        args.sizes = [0]
    wp.check_builds([args.build])
    settings = [None] + [name for name, on in (("session log", args.session_log),
                                               ("live view", args.live_view),
                                               ("speech", args.speech is not None)) if on]
    with wp.Bench("qm_flood_") as bench:
        print(f"{'setting on':>11} {'MB':>4} {'wall s':>8} {'CPU s':>8} {'CPU s/MB':>9} "
              f"{'longest ms':>11} {'Xvfb CPU s':>11} {'peak RSS MB':>12} {'idle CPU s/min':>15} "
              f"{'strip stall ms':>15} {'spoken':>7} {'skipped':>8}")
        for mb in args.sizes:
            for setting in settings:
                r = with_setting(bench, args.build, setting, args.speech or 300, args.speechd,
                                 megabytes=mb,
                                 single_line=args.single_line, paced=args.paced,
                                 idle_seconds=args.idle_seconds)
                idle = "-" if r["idle"] is None else f"{r['idle']:.3f}"
                strip = "-" if r["strip"] is None else f"{r['strip'] * 1000:.1f}"
                per_mb = f"{r['cpu'] / mb:.3f}" if mb else "-"
                print(f"{setting or 'none':>11} {r['mb']:>4} {r['wall']:>8.2f} {r['cpu']:>8.2f} "
                      f"{per_mb:>9} {r['longest'] * 1000:>11.1f} {r['x_cpu']:>11.2f} "
                      f"{r['rss_mb']:>12.1f} {idle:>15} {strip:>15} {r.get('spoken', '-'):>7} "
                      f"{r.get('skipped', '-'):>8}", flush=True)


if __name__ == "__main__":
    main()
