#!/usr/bin/env python3
"""Speech benchmark: screen-reader mode in the real client, beside it off.

Runs the release `quellmoor` as bench/whole_program_flood.py does (its own
Xvfb, a fresh HOME, a TLS text connection to a local server) with a speech
service of the benchmark's own: a recorder that speaks speech-dispatcher's
protocol (SSIP) on a Unix socket named by SPEECHD_ADDRESS and takes as long
to "speak" each line as --speak-ms says. Reports:

- latency: from a line leaving the server socket (one every 200 ms, the
  client otherwise idle) to the speech service receiving it: median and p95;
- the flood (--sizes MB) with speech off and on, side by side: the client's
  CPU seconds, the longest GUI stall, its peak resident memory, and with
  speech on the lines spoken and skipped.

    bench/speech_flood.py [--build build/release] [--sizes 50] [--lines 100]
                          [--speak-ms 300]

Needs what whole_program_flood.py needs. Not run by ./test.
"""
import argparse
import os
import shutil
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import whole_program_flood as flood  # noqa: E402


class SpeechRecorder:
    """An SSIP peer: records (arrival time, text) of every message, ends each
    one after speak_ms."""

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

    def close(self):
        self.listener.close()


class LineServer:
    """One TLS text connection: after a pause, one numbered line every gap."""

    def __init__(self, cert, key, count, gap=0.2):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.count, self.gap = count, gap
        self.sent = {}
        self.done = False
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        try:
            raw, _ = self.listener.accept()
            conn = self.context.wrap_socket(raw, server_side=True)
            time.sleep(2)
            for i in range(self.count):
                text = f"latency line {i}"
                self.sent[text] = time.monotonic()
                conn.sendall(text.encode() + b"\r\n")
                time.sleep(self.gap)
            self.done = True
            while conn.recv(4096):
                pass
        except OSError:
            pass


def speech_home(env, address):
    """Screen-reader mode on in the run's settings folder, speech to address."""
    folder = os.path.join(env["HOME"], ".Quellmoor")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    with open(os.path.join(folder, "accessibility.cfg"), "w") as f:
        f.write("screen_reader on\nspeak_echo 0\n")
    env["SPEECHD_ADDRESS"] = "unix_socket:" + address
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)


def peak_rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def latency(args, folder, pki, display):
    ca, cert, key = pki
    recorder = SpeechRecorder(f"{folder}/ssip-latency", args.speak_ms)
    server = LineServer(cert, key, args.lines)
    home, env = flood.client_env(folder, display, ca)
    speech_home(env, recorder.path)
    client = subprocess.Popen([os.path.join(args.build, "client", "quellmoor")], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=home)
    xenv = dict(os.environ, DISPLAY=display)
    try:
        window = flood.wait_for_window(client, xenv)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=xenv, timeout=10)
        subprocess.run(["xdotool", "type", "--delay", "30", f"ssl {server.port}"], env=xenv,
                       timeout=30)
        subprocess.run(["xdotool", "key", "Return"], env=xenv, timeout=10)
        deadline = time.monotonic() + 60 + args.lines * 0.5
        while not server.done and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(1)
        with recorder.lock:
            heard = {text: t for t, text in recorder.heard}
        delays = [heard[text] - sent for text, sent in server.sent.items() if text in heard]
        return delays, len(server.sent)
    finally:
        client.kill()
        client.wait()
        recorder.close()


def flood_pair(args, megabytes, folder, pki, probe, display, xvfb_pid):
    """The flood with speech off, then on; peak memory read just before the end."""
    results = {}
    original_env = flood.client_env
    original_cpu = flood.cpu_ns
    for spoken in (False, True):
        recorder = None
        peak = {"kb": 0, "pid": None}
        if spoken:
            recorder = SpeechRecorder(f"{folder}/ssip-flood-{megabytes}", args.speak_ms)

        def env_for(f, d, ca, spoken=spoken, recorder=recorder):
            home, env = original_env(f, d, ca)
            if spoken:
                speech_home(env, recorder.path)
            return home, env

        def cpu_with_peak(pid):
            peak["kb"] = max(peak["kb"], peak_rss_kb(pid))
            return original_cpu(pid)

        flood.client_env = env_for
        flood.cpu_ns = cpu_with_peak
        try:
            r = flood.one_run(argparse.Namespace(build=args.build, single_line=False,
                                                 idle_seconds=0), megabytes, folder, pki,
                              probe, display, xvfb_pid)
        finally:
            flood.client_env = original_env
            flood.cpu_ns = original_cpu
        r["rss_mb"] = peak["kb"] / 1024
        if recorder:
            with recorder.lock:
                texts = [t for _, t in recorder.heard]
            r["spoken"] = len(texts)
            r["skipped"] = sum(int(t.split()[0]) for t in texts if t.endswith(" skipped"))
            recorder.close()
        results[spoken] = r
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=os.path.abspath,
                        default=os.path.join(flood.ROOT, "build", "release"))
    parser.add_argument("--sizes", type=int, nargs="+", default=[50])
    parser.add_argument("--lines", type=int, default=100)
    parser.add_argument("--speak-ms", type=int, default=300)
    args = parser.parse_args()
    binary = os.path.join(args.build, "client", "quellmoor")
    if not os.access(binary, os.X_OK):
        sys.exit(f"no {binary}: build the release first (see README)")
    folder = tempfile.mkdtemp(prefix="qm_speech_bench_")
    xvfb = None
    try:
        pki = flood.make_pki(folder)
        probe = f"{folder}/gui_stall_probe.so"
        flood.run("cc", "-shared", "-fPIC", "-O2", "-o", probe,
                  os.path.join(HERE, "gui_stall_probe.c"), "-ldl")
        xvfb, display = flood.start_xvfb()
        if args.lines > 0:
            delays, sent = latency(args, folder, pki, display)
            if delays:
                delays.sort()
                p95 = delays[min(len(delays) - 1, int(len(delays) * 0.95))]
                print(f"latency: {len(delays)} of {sent} lines spoken, median "
                      f"{statistics.median(delays) * 1000:.1f} ms, p95 {p95 * 1000:.1f} ms",
                      flush=True)
            else:
                print(f"latency: none of {sent} lines reached the speech service", flush=True)
        print(f"{'MB':>4} {'speech':>6} {'CPU s':>8} {'longest ms':>11} {'peak RSS MB':>12} "
              f"{'spoken':>7} {'skipped':>8}")
        for mb in args.sizes:
            pair = flood_pair(args, mb, folder, pki, probe, display, xvfb.pid)
            for spoken in (False, True):
                r = pair[spoken]
                print(f"{mb:>4} {'on' if spoken else 'off':>6} {r['cpu']:>8.2f} "
                      f"{r['longest'] * 1000:>11.1f} {r['rss_mb']:>12.1f} "
                      f"{r.get('spoken', '-'):>7} {r.get('skipped', '-'):>8}", flush=True)
            print(f"     CPU on/off: {pair[True]['cpu'] / max(pair[False]['cpu'], 1e-9):.2f}x",
                  flush=True)
    finally:
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
