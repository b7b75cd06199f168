#!/usr/bin/env python3
"""Whole-program find benchmark: how fast the find bar answers on a long
scrollback while text keeps arriving.

Starts the optimised `quellmoor` under its own Xvfb with a fresh HOME and has
it connect in text mode ("ssl PORT" typed at the offline input line) over TLS
to a local server. The server sends LINES lines of the flood's ANSI game text
as fast as the socket takes them (one line in 20,000 says "the moonsilver
gate glows"), then, once the client shows the last of them and has gone
idle, RATE lines a second for as long as the run lasts (lines with no "m", so
they match none of the text typed and leave the find bar's count alone).

Then, CYCLES times, keys go to the window through XTEST as a player's do:
Control+F, "m", "o", "o", "n", Enter three times, Shift+Enter three times,
Escape. Each step is timed where the player sees it, on the screen (the
X server's framebuffer, read with XGetImage every 2 ms): from just before the
key is flushed to the X server to the last change of the output's text
column and the find bar's row, once they have stood still for 300 ms (the
locked view does not move for arriving text, and the caret does not blink).
Control+F is timed to the last change of the find bar's row (it opens while
the output still follows the arriving text), Escape to its first change. The
median and the worst of each kind of step are printed, with the client's
resident memory (VmRSS) after the fill and after the last step.

    bench/whole_program_find.py [--build build/release] [--lines 200000 1000000]
                                [--cycles 5] [--rate 10] [--trace]

A step that changed nothing on the screen within 5 s counts as unseen: Enter
at the oldest match and Shift+Enter at the newest, with fewer than four
matches (fewer than 80,000 lines). --trace prints each step's time.

The scrollback has no limit; the fill's lines average about 80 bytes, so a
million lines are about 80 MB of text. Needs Xvfb, xdotool, openssl and
libXtst. Not run by ./test.
"""
import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import whole_program as wp  # noqa: E402
import whole_program_flood as flood  # noqa: E402

MARK_EVERY = 20000
MARK = b"the \x1b[36mmoonsilver\x1b[0m gate glows\r\n"

# The 984 by 728 window's parts, as laid out with the find bar open: the
# left of the output's text (where the matches' lines and the frame show)
# and the find bar's row (its label and field).
OUTPUT = (172, 28, 360, 512)
BAR = (172, 586, 360, 28)


def fill_text(count):
    """count lines of the flood's kind, one in MARK_EVERY a marked one, then
    the flood's bright white last line."""
    lines = flood.flood_text(2).splitlines(keepends=True)[:-1]
    body = [MARK if i % MARK_EVERY == MARK_EVERY // 2 else lines[i % len(lines)]
            for i in range(count - 1)]
    return b"".join(body) + b"\x1b[1m\x1b[37mflood complete\x1b[0m\r\n"


class FillServer(flood.FloodServer):
    """One TLS text connection: the fill at once, then after going is set
    RATE lines a second until close()."""

    def __init__(self, cert, key, payload, rate):
        self.connected = threading.Event()
        self.going = threading.Event()
        self.stopping = threading.Event()
        super().__init__(cert, key, payload, rate)

    def serve(self):
        try:
            raw, _ = self.listener.accept()
            self.connection = self.context.wrap_socket(raw, server_side=True)
            self.connected.set()
            self.connection.sendall(self.payload)
            self.going.wait()
            start = time.monotonic()
            n = 0
            while not self.stopping.is_set():
                n += 1
                delay = start + n / self.rate - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                self.connection.sendall(b"Rain falls on the heath, drop %d\r\n" % n)
        except OSError:
            pass

    def close(self):
        self.stopping.set()
        self.going.set()
        super().close()


class Screen:
    """Keys through XTEST and rectangles of the root window, on one
    connection to the display."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(flood.XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.d = x.XOpenDisplay(display.encode())
        if not self.d:
            raise RuntimeError("cannot open the display")
        self.root = x.XDefaultRootWindow(self.d)

    def code(self, name):
        return self.x.XKeysymToKeycode(self.d, self.x.XStringToKeysym(name.encode()))

    def chord(self, *names):
        """Presses the keys in turn and lets go in the other order; the time
        just before the X server is given them."""
        codes = [self.code(n) for n in names]
        for c in codes:
            self.xtst.XTestFakeKeyEvent(self.d, c, True, 0)
        for c in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.d, c, False, 0)
        sent = time.monotonic()
        self.x.XFlush(self.d)
        return sent

    def grab(self, rect):
        left, top, width, height = rect
        image = self.x.XGetImage(self.d, self.root, left, top, width, height, 0xffffffff, 2)
        if not image:
            return b""
        raw = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
        self.x.XFree(image.contents.data)
        self.x.XFree(image)
        return raw

    def close(self):
        self.x.XCloseDisplay(self.d)


def time_step(screen, keys, rects, first_change, quiet=0.3, limit=5.0):
    """Seconds from the keys to what they changed on the screen: its first
    change, or its last before quiet seconds without one."""
    before = [screen.grab(r) for r in rects]
    sent = screen.chord(*keys)
    last_change = None
    while True:
        time.sleep(0.002)
        now = time.monotonic()
        shown = [screen.grab(r) for r in rects]
        if shown != before:
            before = shown
            last_change = now
            if first_change:
                break
        if last_change is not None and now - last_change >= quiet:
            break
        if now - sent > limit:
            break
    return None if last_change is None else last_change - sent


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def wait_idle(pid, seconds=1.0, allowance=0.05, limit=600):
    """Until the client used at most allowance of a processor for seconds."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        before = wp.cpu_ns(pid)
        time.sleep(seconds)
        if wp.cpu_ns(pid) - before <= allowance * seconds * 1e9:
            return
    raise RuntimeError("the client never went idle")


def one_run(args, count, folder, pki, display):
    ca, cert, key = pki
    server = FillServer(cert, key, fill_text(count), args.rate)
    home, env = wp.client_env(folder, display, ca)
    # The caret in the find field does not blink, so a still screen is one.
    os.makedirs(f"{home}/.config/gtk-3.0")
    with open(f"{home}/.config/gtk-3.0/settings.ini", "w") as f:
        f.write("[Settings]\ngtk-cursor-blink = false\n")
    client = subprocess.Popen([os.path.join(args.build, "client", "quellmoor")], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=home)
    xenv = dict(os.environ, DISPLAY=display)
    screen = Screen(display)
    try:
        window = wp.wait_for_window(client, xenv)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=xenv, timeout=10)
        subprocess.run(["xdotool", "type", "--delay", "30", f"ssl {server.port}"], env=xenv,
                       timeout=30)
        subprocess.run(["xdotool", "key", "Return"], env=xenv, timeout=10)
        if not server.connected.wait(30):
            raise RuntimeError("the client did not connect")
        deadline = time.monotonic() + 900
        while not flood.last_line_shown(display):
            if time.monotonic() > deadline or client.poll() is not None:
                raise RuntimeError("the fill never reached the screen")
            time.sleep(0.5)
        wait_idle(client.pid)
        rss_before = rss_kib(client.pid)
        server.going.set()
        time.sleep(1)
        both = (OUTPUT, BAR)
        # Control+F is done when the bar's row stands still, so its first
        # opening's work is not billed to the letter typed after it.
        steps = ([("Control+F", ("Control_L", "f"), (BAR,), False)] +
                 [("first letter", ("m",), both, False)] +
                 [("next letter", (c,), both, False) for c in "oon"] +
                 [("Enter", ("Return",), both, False)] * 3 +
                 [("Shift+Enter", ("Shift_L", "Return"), both, False)] * 3 +
                 [("Escape", ("Escape",), (BAR,), True)])
        times = {}
        missed = {}
        for _ in range(args.cycles):
            for kind, keys, rects, first in steps:
                t = time_step(screen, keys, rects, first)
                if args.trace:
                    print(f"  {kind} {'+'.join(keys)}: "
                          f"{'unseen' if t is None else f'{t * 1000:.1f} ms'}", file=sys.stderr)
                if t is None:
                    missed[kind] = missed.get(kind, 0) + 1
                else:
                    times.setdefault(kind, []).append(t)
            time.sleep(0.5)
        rss_after = rss_kib(client.pid)
        if client.poll() is not None:
            raise RuntimeError("the client ended during the run")
        return times, missed, rss_before, rss_after
    finally:
        screen.close()
        client.kill()
        client.wait()
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=os.path.abspath,
                        default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--lines", type=int, nargs="+", default=[200000, 1000000])
    parser.add_argument("--cycles", type=int, default=5)
    parser.add_argument("--rate", type=float, default=10, help="lines a second during the steps")
    parser.add_argument("--trace", action="store_true", help="each step's time on stderr")
    args = parser.parse_args()
    binary = os.path.join(args.build, "client", "quellmoor")
    if not os.access(binary, os.X_OK):
        sys.exit(f"no {binary}: build the release first (see README)")
    folder = tempfile.mkdtemp(prefix="qm_find_")
    xvfb = None
    try:
        pki = wp.make_pki(folder)
        xvfb, display = wp.start_xvfb()
        for count in args.lines:
            times, missed, before, after = one_run(args, count, folder, pki, display)
            growth = (after - before) / before * 100
            print(f"{count} lines, {args.rate:g} lines/s arriving, {args.cycles} cycles; "
                  f"RSS {before / 1024:.1f} MB after the fill, {after / 1024:.1f} MB after "
                  f"the steps ({growth:+.1f} %)")
            print(f"  {'step':<12} {'count':>5} {'median ms':>10} {'worst ms':>9} {'unseen':>6}")
            for kind in ("Control+F", "first letter", "next letter", "Enter", "Shift+Enter",
                         "Escape"):
                t = times.get(kind, [])
                median = f"{statistics.median(t) * 1000:.1f}" if t else "-"
                worst = f"{max(t) * 1000:.1f}" if t else "-"
                print(f"  {kind:<12} {len(t):>5} {median:>10} {worst:>9} "
                      f"{missed.get(kind, 0):>6}", flush=True)
    finally:
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
