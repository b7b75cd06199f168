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
X server's CPU in the same span, and the client's CPU per minute while it
stays connected with nothing arriving.

    bench/whole_program_flood.py [--build build/release] [--sizes 10 50]
                                 [--idle-seconds 20] [--single-line]
                                 [--paced LINES_PER_S SECONDS] [--live-view]

--paced sends lines at that rate for that long instead of a size (the
sizes are then ignored). --live-view switches the live view on (view.cfg)
and presses Page Up at the first byte, so the flood arrives in the strip
under a locked output; it also reports the strip's longest stall: the
longest stretch while text still arrived in which the strip's pixels did
not change. Compare a run with it against the same run without.

Needs Xvfb, xdotool, openssl and a C compiler. Not run by ./test.
"""
import argparse
import ctypes
import glob
import os
import random
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def run(*cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_pki(folder):
    """A test CA and a certificate for localhost signed by it."""
    ca_key, ca = f"{folder}/ca.key", f"{folder}/ca.pem"
    key, csr, cert = f"{folder}/server.key", f"{folder}/server.csr", f"{folder}/server.pem"
    ext = f"{folder}/ext.cnf"
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key,
        "-out", ca, "-days", "2", "-subj", "/CN=flood bench CA")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/CN=localhost")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
        "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext)
    return ca, cert, key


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
    """One TLS text connection: sends the flood, then keeps the line open."""

    def __init__(self, cert, key, payload, rate=0):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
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
        for s in (self.connection, self.listener):
            try:
                if s:
                    s.close()
            except OSError:
                pass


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


def cpu_ns(pid):
    """CPU time of every thread of pid, in nanoseconds."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def client_env(folder, display, ca):
    """A fresh HOME and the client's environment: the packet connection goes to
    a port where nothing listens (so it fails at once), TLS trusts the run's CA."""
    home = tempfile.mkdtemp(dir=folder, prefix="home")
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    packet_port = closed.getsockname()[1]
    closed.close()
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QUELLMOOR_", "SSL_CERT_"))}
    env.update(HOME=home, DISPLAY=display, QUELLMOOR_HOST="localhost",
               QUELLMOOR_PORT=str(packet_port), SSL_CERT_FILE=ca)
    return home, env


def wait_for_window(client, xenv, limit=30):
    """The client's visible main window, once start-up and the failed packet
    connect have settled."""
    deadline = time.monotonic() + limit
    while True:
        if time.monotonic() > deadline or client.poll() is not None:
            raise RuntimeError("the client's main window did not appear")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Quellmoor"],
                               env=xenv, capture_output=True, text=True, timeout=30)
        if found.stdout.split():
            break
        time.sleep(0.1)
    time.sleep(2)
    return found.stdout.split()[0]


def one_run(args, megabytes, folder, pki, probe, display, xvfb_pid, session_log=False):
    ca, cert, key = pki
    if args.paced:
        payload = paced_text(*args.paced)
    else:
        payload = flood_text(megabytes, args.single_line)
    server = FloodServer(cert, key, payload, args.paced[0] if args.paced else 0)
    home, env = client_env(folder, display, ca)
    if args.live_view:
        os.makedirs(f"{home}/.Quellmoor", mode=0o700, exist_ok=True)
        with open(f"{home}/.Quellmoor/view.cfg", "w") as f:
            f.write("live_view 1\n")
    if session_log:
        # Extra / Log Every Session ticked: the whole flood goes to the log too.
        os.makedirs(os.path.join(home, ".Quellmoor"), mode=0o700, exist_ok=True)
        with open(os.path.join(home, ".Quellmoor", "keeping.cfg"), "w") as f:
            f.write('<?xml version="1.0" encoding="ISO-8859-1"?>\n<keeping>\n'
                    "  <log_every_session>1</log_every_session>\n</keeping>\n")
    stall_log = f"{folder}/stalls-{megabytes}.txt"
    env.update(LD_PRELOAD=probe, QM_STALL_PROBE_LOG=stall_log)
    client = subprocess.Popen([os.path.join(args.build, "client", "quellmoor")], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=home)
    xenv = dict(os.environ, DISPLAY=display)
    try:
        window = wait_for_window(client, xenv)
        start = cpu_ns(client.pid)
        time.sleep(1)
        baseline = (cpu_ns(client.pid) - start) / 1e9  # CPU seconds per second, offline
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=xenv, timeout=10)
        subprocess.run(["xdotool", "type", "--delay", "30", f"ssl {server.port}"], env=xenv,
                       timeout=30)
        subprocess.run(["xdotool", "key", "Return"], env=xenv, timeout=10)

        deadline = time.monotonic() + 30
        while server.first_byte is None:
            if time.monotonic() > deadline:
                raise RuntimeError("the client did not connect")
            time.sleep(0.001)
        watch = None
        if args.live_view:
            # Read back once more than a window of text is there (a paced
            # flood's first seconds; all of it at full speed).
            time.sleep(3)
            subprocess.run(["xdotool", "key", "Prior"], env=xenv, timeout=10)
            watch = StripWatch(display)
        samples = []  # (time, client CPU ns, X server CPU ns)
        quiet_window = 0.5
        quiet_allowance = baseline * quiet_window + 0.004
        end = None
        limit = time.monotonic() + 600
        while end is None and time.monotonic() < limit:
            samples.append((time.monotonic(), cpu_ns(client.pid), cpu_ns(xvfb_pid)))
            time.sleep(0.002)
            if server.all_sent is None:
                continue
            # The first sample after everything was sent from which the client
            # stays quiet for the window.
            last_t = samples[-1][0]
            if last_t - server.all_sent < quiet_window:
                continue
            for i, (t, c, _) in enumerate(samples):
                if t < server.all_sent or last_t - t < quiet_window:
                    continue
                j = next(k for k in range(i, len(samples)) if samples[k][0] - t >= quiet_window)
                if samples[j][1] - c <= quiet_allowance * 1e9:
                    end = samples[i]
                    break
        if end is None:
            raise RuntimeError("the client never went idle")
        strip = None
        if watch:
            watch.stop = True
            watch.thread.join(10)
            if not watch.changes:
                raise RuntimeError("the live view's strip never showed")
            strip = watch.longest(watch.changes[0], server.all_sent)
        if not last_line_shown(display):
            raise RuntimeError("the client went idle before the last line was on screen")
        first = samples[0]
        wall = end[0] - server.first_byte
        cpu = (end[1] - first[1]) / 1e9
        x_cpu = (end[2] - first[2]) / 1e9
        longest = 0.0
        if os.path.exists(stall_log):
            with open(stall_log) as f:
                for line in f:
                    back, entry = (int(v) / 1e9 for v in line.split())
                    if back >= server.first_byte and entry <= end[0]:
                        longest = max(longest, entry - back)
        idle = None
        if args.idle_seconds > 0:
            time.sleep(1)
            before = cpu_ns(client.pid)
            time.sleep(args.idle_seconds)
            idle = (cpu_ns(client.pid) - before) / 1e9 * 60 / args.idle_seconds
        return dict(mb=megabytes, wall=wall, cpu=cpu, x_cpu=x_cpu, longest=longest, idle=idle,
                    sent=server.all_sent - server.first_byte, strip=strip)
    finally:
        client.kill()
        client.wait()
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=os.path.abspath, default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--sizes", type=int, nargs="+", default=[10, 50])
    parser.add_argument("--idle-seconds", type=float, default=20)
    parser.add_argument("--single-line", action="store_true",
                        help="the whole flood as one line (then the marked line)")
    parser.add_argument("--paced", type=float, nargs=2, metavar=("LINES_PER_S", "SECONDS"),
                        help="lines at that rate for that long, in place of the sizes")
    parser.add_argument("--live-view", action="store_true",
                        help="the live view on and opened (Page Up) as the flood begins")
    parser.add_argument("--session-log", action="store_true",
                        help="each size twice: the session log off, then on")
    args = parser.parse_args()
    if args.paced:
        args.sizes = [0]
    binary = os.path.join(args.build, "client", "quellmoor")
    if not os.access(binary, os.X_OK):
        sys.exit(f"no {binary}: build the release first (see README)")
    folder = tempfile.mkdtemp(prefix="qm_flood_")
    xvfb = None
    try:
        pki = make_pki(folder)
        probe = f"{folder}/gui_stall_probe.so"
        run("cc", "-shared", "-fPIC", "-O2", "-o", probe, os.path.join(HERE, "gui_stall_probe.c"),
            "-ldl")
        xvfb, display = start_xvfb()
        print(f"{'log':>4} {'MB':>4} {'wall s':>8} {'CPU s':>8} {'CPU s/MB':>9} {'longest ms':>11} "
              f"{'Xvfb CPU s':>11} {'idle CPU s/min':>15} {'strip stall ms':>15}")
        runs = [(mb, log) for mb in args.sizes
                for log in ([False, True] if args.session_log else [False])]
        for mb, log in runs:
            r = one_run(args, mb, folder, pki, probe, display, xvfb.pid, log)
            idle = "-" if r["idle"] is None else f"{r['idle']:.3f}"
            strip = "-" if r["strip"] is None else f"{r['strip'] * 1000:.1f}"
            per_mb = f"{r['cpu'] / mb:.3f}" if mb else "-"
            print(f"{'on' if log else 'off':>4} {r['mb']:>4} {r['wall']:>8.2f} {r['cpu']:>8.2f} "
                  f"{per_mb:>9} {r['longest'] * 1000:>11.1f} {r['x_cpu']:>11.2f} {idle:>15} "
                  f"{strip:>15}", flush=True)
    finally:
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
