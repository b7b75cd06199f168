#!/usr/bin/env python3
"""A server naming thousands of characters in a row: what the player feels.

Starts the real `quellmoor-test-server` in packet mode and the real `quellmoor`
under its own Xvfb with a fresh HOME. The server logs a character in; once the
player types "storm" it sends N "login" tags ("Flood0" ... in packets of up to
65000 bytes, as fast as the socket takes them). 0.1 s after the server got
"storm" the player types "typed-during" (xdotool), and the script notes when
the server receives that line.

Reports per N: how long after it was typed the line reached the server, the
longest stretch the GUI thread spent between two looks at its event loop
(bench/gui_stall_probe.c, preloaded) from "storm" until then, and the client's
CPU seconds in the same span. Goal for 30000 names: both under 0.5 s.

Then, when strace is installed, a second run of the same storm with strace
attached to the GUI thread from "storm" until the typed line arrived: the
file-system calls per name (newfstatat, geteuid, all others of the file and
status calls and getdents64). Goal: at most one per name. Under strace the
times mean nothing, so they come from the first run only.

    bench/login_storm.py [--build build/release] [--names 300 3000 30000] [--no-strace]

The build folder needs client/quellmoor and tools/quellmoor-test-server. Needs
Xvfb, xdotool, openssl and a C compiler. Not run by ./test.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_program as wp  # noqa: E402

PASSWORD = "storm-bench-7"
# The calls counted per name: those that name a file, those that read a
# status, directory listings, and the user id the folder checks ask for.
TRACED = "%file,%stat,getdents64,geteuid,getuid"
# Script lines are read in pieces of 70000 bytes.
LINE_LIMIT = 60000


def storm_script(names):
    lines = ["expect _rClient", "send ;slogin;Ayla\\n;elogin;Welcome.\\r\\n", "expect storm"]
    piece = ""
    for i in range(names):
        tag = f";slogin;Flood{i}\\n;elogin;"
        if len(piece) + len(tag) > LINE_LIMIT:
            lines.append("send " + piece)
            piece = ""
        piece += tag
    lines.append("send " + piece + "Storm over.\\r\\n")
    lines += ["expect typed-during", "expect never"]
    return "\n".join(lines) + "\n"


def wait_for(condition, limit, what):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.001)
    return time.monotonic()


def tracer_of(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("TracerPid:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def start_strace(pid, out):
    """strace on the GUI thread (the process's first) only, counting; None when
    it cannot trace here."""
    tracer = subprocess.Popen(["strace", "-c", "-qq", "-e", "trace=" + TRACED, "-o", out,
                               "-p", str(pid)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: tracer_of(pid) == tracer.pid or tracer.poll() is not None, 30,
             "strace to attach")
    if tracer.poll() is not None:
        print("strace cannot trace the client here: no file-system call counts",
              file=sys.stderr)
        return None
    return tracer


def stop_strace(tracer, out):
    """Detaches; the calls counted by name."""
    tracer.send_signal(signal.SIGINT)
    tracer.wait(timeout=60)
    calls = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            # "% time  seconds  usecs/call  calls  [errors]  syscall"
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
    return calls


def one_run(args, names, bench, trace=False):
    ca, cert, key = bench.pki
    run_folder = tempfile.mkdtemp(dir=bench.folder, prefix=f"run{names}_")
    script, record, port_file = (f"{run_folder}/{n}" for n in ("script", "record", "port"))
    with open(script, "w") as f:
        f.write(storm_script(names))
    server = subprocess.Popen(
        [os.path.join(args.build, "tools", "quellmoor-test-server"), "--cert", cert, "--key",
         key, "--mode", "packet", "--password", PASSWORD, "--script", script, "--record", record,
         "--port-file", port_file],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    client = tracer = None
    try:
        wait_for(lambda: os.path.exists(port_file), 30, "the server to listen")
        with open(port_file) as f:
            port = f.read().strip()

        def received(line):
            try:
                with open(record) as f:
                    return any(l.rstrip("\n") == "C:" + line or l.startswith("C:" + line + " ")
                               for l in f)
            except OSError:
                return False

        home, env = wp.client_env(bench.folder, bench.display, ca)
        # A player's configuration folder: each new name is looked for there.
        os.makedirs(os.path.join(home, ".Quellmoor", "char_configs"), mode=0o700)
        os.chmod(os.path.join(home, ".Quellmoor"), 0o700)
        stall_log = f"{run_folder}/stalls.txt"
        env.update(QUELLMOOR_PORT=port, QUELLMOOR_PASSWORD=PASSWORD, LD_PRELOAD=bench.probe,
                   QM_STALL_PROBE_LOG=stall_log)
        client = wp.start(args.build, home, env)
        xenv = dict(os.environ, DISPLAY=bench.display)
        window = wp.wait_for_window(client, xenv)
        wait_for(lambda: received("rclstatus"), 30, "the login")
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=xenv, timeout=10)

        tracer = start_strace(client.pid, f"{run_folder}/calls.txt") if trace else None
        cpu_start = wp.cpu_ns(client.pid)
        storm_typed = time.monotonic()
        subprocess.run(["xdotool", "type", "--delay", "1", "storm"], env=xenv, timeout=10)
        subprocess.run(["xdotool", "key", "Return"], env=xenv, timeout=10)
        wait_for(lambda: received("storm"), 30, "the storm to start")
        time.sleep(0.1)
        subprocess.run(["xdotool", "type", "--delay", "1", "typed-during"], env=xenv, timeout=10)
        # From the moment the Return key is on its way (the start of xdotool
        # counts against the client).
        typed = time.monotonic()
        subprocess.run(["xdotool", "key", "Return"], env=xenv, timeout=10)
        arrived = wait_for(lambda: received("typed-during"), 600, "the typed line")
        cpu = (wp.cpu_ns(client.pid) - cpu_start) / 1e9
        if trace:
            calls = stop_strace(tracer, f"{run_folder}/calls.txt") if tracer else None
            tracer = None
            return dict(calls=calls)
        return dict(latency=arrived - typed, cpu=cpu,
                    longest=wp.longest_stall(stall_log, storm_typed, arrived))
    finally:
        if tracer:
            tracer.kill()
            tracer.wait()
        wp.stop(client)
        wp.stop(server)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=os.path.abspath, default=wp.DEFAULT_BUILD)
    parser.add_argument("--names", type=int, nargs="+", default=[300, 3000, 30000])
    parser.add_argument("--no-strace", action="store_true",
                        help="skip the run that counts file-system calls")
    args = parser.parse_args()
    trace = not args.no_strace and shutil.which("strace") is not None
    if not args.no_strace and not trace:
        print("strace not installed: no file-system call counts", file=sys.stderr)
    wp.check_builds([args.build], server=True)
    with wp.Bench("qm_login_storm_") as bench:
        print(f"{'names':>6} {'typed line s':>13} {'longest stall s':>16} {'client CPU s':>13}"
              + (f" {'newfstatat/name':>16} {'geteuid/name':>13} {'other fs/name':>14}"
                 if trace else ""))
        for names in args.names:
            r = one_run(args, names, bench)
            row = f"{names:>6} {r['latency']:>13.3f} {r['longest']:>16.3f} {r['cpu']:>13.3f}"
            if trace:
                calls = one_run(args, names, bench, trace=True)["calls"]
                if calls is None:
                    trace = False
                else:
                    stat = calls.get("newfstatat", 0)
                    euid = calls.get("geteuid", 0)
                    other = sum(calls.values()) - stat - euid
                    row += f" {stat / names:>16.2f} {euid / names:>13.2f} {other / names:>14.2f}"
            print(row, flush=True)


if __name__ == "__main__":
    main()
