"""What the whole-program benchmarks share: the real client under its own
Xvfb with a fresh HOME, connected over TLS to a local server of the
benchmark's own, with the GUI stall probe (bench/gui_stall_probe.c) preloaded.

Not a benchmark itself: bench/whole_program_flood.py, idle_latency.py,
login_storm.py, whole_program_memory.py, speech_flood.py and side_by_side.py
import it.
"""
import calendar
import glob
import os
import re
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
DEFAULT_BUILD = os.path.join(ROOT, "build", "release")


def run(*cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def client_program(build):
    return os.path.join(build, "client", "quellmoor")


def check_builds(builds, server=False):
    """Exits with a clear line when a build folder lacks what is run from it."""
    for build in builds:
        programs = [("client", "quellmoor")]
        if server:
            programs.append(("tools", "quellmoor-test-server"))
        for folder, name in programs:
            binary = os.path.join(build, folder, name)
            if not os.access(binary, os.X_OK):
                sys.exit(f"no {binary}: build it first (see README)")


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


def stop(process):
    if process:
        process.kill()
        process.wait()


class Bench:
    """A run's scratch folder with its certificates and the stall probe, and
    (with xvfb) one X server for all its runs; all of it gone on leaving."""

    def __init__(self, prefix, xvfb=True):
        self.prefix, self.want_xvfb = prefix, xvfb
        self.xvfb = self.display = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix=self.prefix)
        try:
            self.pki = make_pki(self.folder)
            self.probe = f"{self.folder}/gui_stall_probe.so"
            run("cc", "-shared", "-fPIC", "-O2", "-o", self.probe,
                os.path.join(HERE, "gui_stall_probe.c"), "-ldl")
            if self.want_xvfb:
                self.xvfb, self.display = start_xvfb()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        stop(self.xvfb)
        self.xvfb = None
        shutil.rmtree(self.folder, ignore_errors=True)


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


def status_kb(pid, field):
    """A "<field>: N kB" line of /proc/<pid>/status (VmRSS, VmHWM), 0 if gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def wait_idle(pid, baseline, since=lambda: 0, window=0.5, also=None, limit=600):
    """Samples (time, CPU ns of pid, CPU ns of also) until pid, from some
    moment after since() (None: not yet), uses at most baseline CPU seconds a
    second (plus 4 ms) over window; (the first sample, the one where the quiet
    began)."""
    samples = []
    allowance = (baseline * window + 0.004) * 1e9
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        samples.append((time.monotonic(), cpu_ns(pid), cpu_ns(also) if also else 0))
        time.sleep(0.002)
        after, last_t = since(), samples[-1][0]
        if after is None or last_t - after < window:
            continue
        for i, (t, c, _) in enumerate(samples):
            if last_t - t < window:
                break
            if t < after:
                continue
            j = next(k for k in range(i, len(samples)) if samples[k][0] - t >= window)
            if samples[j][1] - c <= allowance:
                return samples[0], samples[i]
    raise RuntimeError("the client never went idle")


def client_env(folder, display, ca):
    """A fresh HOME and the client's environment: the packet connection goes to
    a port where nothing listens (so it fails at once), TLS trusts the run's CA,
    and no desktop speech service is reachable unless a run names its own."""
    home = tempfile.mkdtemp(dir=folder, prefix="home")
    closed = socket.socket()
    closed.bind(("127.0.0.1", 0))
    packet_port = closed.getsockname()[1]
    closed.close()
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QUELLMOOR_", "SSL_CERT_", "SPEECHD_"))}
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.update(HOME=home, DISPLAY=display, QUELLMOOR_HOST="localhost",
               QUELLMOOR_PORT=str(packet_port), SSL_CERT_FILE=ca)
    return home, env


def settings_file(home, name, text):
    """Writes a file of the client's settings folder before it starts."""
    folder = os.path.join(home, ".Quellmoor")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def start(build, home, env):
    return subprocess.Popen([client_program(build)], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, cwd=home)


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


def type_connect(window, xenv, port):
    """Types "ssl PORT" at the offline input line: a text-mode connection."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=xenv, timeout=10)
    subprocess.run(["xdotool", "type", "--delay", "30", f"ssl {port}"], env=xenv, timeout=30)
    subprocess.run(["xdotool", "key", "Return"], env=xenv, timeout=10)


def longest_stall(stall_log, start, end):
    """The probe's longest stretch between two looks at the event loop that
    lies inside [start, end] (monotonic seconds); 0 when there was none."""
    longest = 0.0
    if os.path.exists(stall_log):
        with open(stall_log) as f:
            for line in f:
                back, entry = (int(v) / 1e9 for v in line.split())
                if back >= start and entry <= end:
                    longest = max(longest, entry - back)
    return longest


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def close_all(*sockets):
    """Closes each socket that is there, whatever state it is in."""
    for s in sockets:
        try:
            if s:
                s.close()
        except OSError:
            pass


def tls_listener(cert, key):
    """A server TLS context and a listening socket on a free local port."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    return context, listener


class LineServer:
    """One TLS text connection that sends lines when asked. The TLS object
    writes into memory, so a record's bytes can also go out cut into TCP
    segments with gaps between them (TCP_NODELAY: one send, one segment)."""

    def __init__(self, cert, key):
        self.context, self.listener = tls_listener(cert, key)
        self.port = self.listener.getsockname()[1]
        self.raw = None
        self.tls = None
        self.incoming = ssl.MemoryBIO()
        self.outgoing = ssl.MemoryBIO()
        self.connected = threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        try:
            raw, _ = self.listener.accept()
        except OSError:
            return
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.raw = raw
        self.tls = self.context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        try:
            while True:
                try:
                    self.tls.do_handshake()
                    break
                except ssl.SSLWantReadError:
                    raw.sendall(self.outgoing.read())
                    data = raw.recv(65536)
                    if not data:
                        return
                    self.incoming.write(data)
            raw.sendall(self.outgoing.read())
            self.connected.set()
            # What the client sends is read and dropped, so it never blocks.
            while raw.recv(65536):
                pass
        except OSError:
            pass

    def record(self, data):
        """The bytes of data as one TLS record (data up to 16 KB)."""
        self.tls.write(data)
        return self.outgoing.read()

    def send(self, data):
        self.raw.sendall(self.record(data))

    def send_cut(self, data, segment, gap):
        """data as one record in segments of segment bytes, gap seconds apart;
        the time the last segment went out."""
        raw = self.record(data)
        for at in range(0, len(raw), segment):
            if at and gap:
                time.sleep(gap)
            self.raw.sendall(raw[at:at + segment])
        return time.monotonic()

    def close(self):
        close_all(self.raw, self.listener)


def start_connected(build, folder, display, ca, port, prepare=None):
    """The client started and told to connect to port; (client, home, window).
    prepare(home, env) may write settings and change the environment first."""
    home, env = client_env(folder, display, ca)
    if prepare:
        prepare(home, env)
    client = start(build, home, env)
    xenv = dict(os.environ, DISPLAY=display)
    try:
        window = wait_for_window(client, xenv)
        type_connect(window, xenv, port)
    except BaseException:
        stop(client)
        raise
    return client, home, window


def screen_reader_on(address):
    """A prepare step: screen-reader mode on, speaking to the SSIP socket at
    address (the typed echo not spoken)."""
    def prepare(home, env):
        settings_file(home, "accessibility.cfg", "screen_reader on\nspeak_echo 0\n")
        env["SPEECHD_ADDRESS"] = "unix_socket:" + address
    return prepare


class SpeechRecorder:
    """A speech service of the benchmark's own on a Unix socket in its
    folder: speaks speech-dispatcher's protocol (SSIP), records (arrival time,
    text) of every message and ends each one after speak_ms, as a voice
    would."""

    def __init__(self, path, speak_ms):
        self.path = path
        self.speak = speak_ms / 1000.0
        self.heard = []
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(path)
        self.listener.listen(4)
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        ids = 0
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            ids += 1
            threading.Thread(target=self.serve, args=(conn, ids), daemon=True).start()

    def serve(self, conn, client):
        send_lock = threading.Lock()

        def send(text):
            with send_lock:
                conn.sendall(text.encode())

        def end_later(msg):
            time.sleep(self.speak)
            try:
                send(f"702-{msg}\r\n702-{client}\r\n702 END\r\n")
            except OSError:
                pass

        buffer, speaking, message, msg_id = b"", False, [], 0
        while True:
            try:
                chunk = conn.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic()
            buffer += chunk
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                text = line.decode(errors="replace")
                if speaking:
                    if text == ".":
                        speaking = False
                        msg_id += 1
                        with self.lock:
                            self.heard.append((now, "\n".join(message)))
                        send(f"225-{msg_id}\r\n225 OK MESSAGE QUEUED\r\n")
                        threading.Thread(target=end_later, args=(msg_id,), daemon=True).start()
                    else:
                        message.append(text[1:] if text.startswith("..") else text)
                    continue
                word = text.upper()
                if word == "SPEAK":
                    speaking, message = True, []
                    send("230 OK RECEIVING DATA\r\n")
                elif word == "HISTORY GET CLIENT_ID":
                    send(f"245-{client}\r\n245 OK CLIENT ID SENT\r\n")
                elif word.startswith("CANCEL"):
                    send("210 OK CANCELED\r\n")
                elif word == "QUIT":
                    send("231 HAPPY HACKING\r\n")
                    return
                else:
                    send("200 OK\r\n")

    def received(self):
        """(monotonic arrival time, text) of each message so far."""
        with self.lock:
            return list(self.heard)

    def texts(self):
        return [t for _, t in self.received()]

    def close(self):
        self.listener.close()


class SpeechDispatcher:
    """A real speech-dispatcher of the run's own in a folder of its own: its
    socket, configuration and runtime directory there, a silent voice (the
    generic module running "true" through ALSA's null device), and its log at
    the highest level, from which received() reads each message it queued."""

    QUEUED = re.compile(r"\[\w+ (\w+ +\d+ [\d:]+ \d+) : (\d+)\] speechd: +Queueing message "
                        r"\|(.*?)\| with priority", re.S)

    def __init__(self, folder):
        self.folder = folder
        for sub in ("conf/modules", "run", "log"):
            os.makedirs(os.path.join(folder, sub), mode=0o700)
        with open(os.path.join(folder, "conf", "speechd.conf"), "w") as f:
            f.write('LogLevel 5\nDefaultModule silent\nAddModule "silent" "sd_generic" '
                    '"silent.conf"\nAudioOutputMethod "alsa"\nAudioALSADevice "null"\n')
        with open(os.path.join(folder, "conf", "modules", "silent.conf"), "w") as f:
            f.write('GenericExecuteSynth "true"\nAddVoice "en" "MALE1" "silent"\n')
        self.path = os.path.join(folder, "ssip")
        # The log's times are the wall clock's; the runs read the monotonic one.
        self.wall_to_monotonic = time.monotonic() - time.time()
        env = dict(HOME=folder, XDG_RUNTIME_DIR=os.path.join(folder, "run"), PATH="/usr/bin:/bin",
                   TZ="UTC")
        self.process = subprocess.Popen(
            ["speech-dispatcher", "-s", "-t", "0", "-l", "5", "-c", "unix_socket",
             "-L", os.path.join(folder, "log"), "-C", os.path.join(folder, "conf"),
             "-S", self.path, "-P", os.path.join(folder, "run", "pid")],
            env=env, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.path):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("speech-dispatcher did not start")
            time.sleep(0.01)

    def received(self):
        try:
            with open(os.path.join(self.folder, "log", "speech-dispatcher.log"),
                      errors="replace") as f:
                log = f.read()
        except OSError:
            return []
        out = []
        for stamp, micro, text in self.QUEUED.findall(log):
            wall = calendar.timegm(time.strptime(stamp, "%b %d %H:%M:%S %Y")) + int(micro) / 1e6
            out.append((wall + self.wall_to_monotonic, text))
        return out

    def texts(self):
        return [t for _, t in self.received()]

    def close(self):
        # The daemon's whole session: its output module goes with it.
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, 9)
            except OSError:
                pass
        self.process.wait()


def speech_service(folder, name, speak_ms, real=False):
    """A speech service for one run in folder/name: the benchmark's own SSIP
    peer taking speak_ms a message, or (real) a silent speech-dispatcher."""
    if real:
        return SpeechDispatcher(os.path.join(folder, name))
    return SpeechRecorder(os.path.join(folder, name), speak_ms)
