#!/usr/bin/env python3
"""Speech benchmark: screen-reader mode in the real client, beside it off.

Runs the release `quellmoor` as bench/whole_program_flood.py does (its own
Xvfb, a fresh HOME, a TLS text connection to a local server) with a speech
service of the benchmark's own (whole_program.SpeechRecorder): it speaks
speech-dispatcher's protocol (SSIP) on a Unix socket in the run's scratch
folder, named to the client by SPEECHD_ADDRESS; with --speechd, a real
speech-dispatcher started there with a silent voice, the times read from its
log. Reports:

- latency: from a line leaving the server socket (one every 150-250 ms, at
  random phases, the client otherwise idle, the service free: it "speaks"
  each line in 20 ms) to the speech service receiving it: median and p95
  over --lines lines. Goal on an idle machine: 50 ms median, 100 ms p95.
- the flood (--sizes MB, full speed) with speech off and on, --runs times in
  turn, the service taking --speak-ms per message: the client's CPU seconds,
  the longest GUI stall, its peak resident memory (VmHWM), and with speech on
  the messages spoken and the lines the client said it skipped; then the
  medians, CPU on/off as a ratio. Goals: longest stall at most 50 ms, CPU at
  most 1.3 times off, peak memory close to off.

    bench/speech_flood.py [--build build/release] [--sizes 50] [--runs 3]
                          [--lines 100] [--speak-ms 300] [--speechd]

Needs what whole_program_flood.py needs. Not run by ./test.
"""
import argparse
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_program as wp  # noqa: E402
import whole_program_flood as flood  # noqa: E402


def latency(build, bench, lines, speechd):
    """(delays in seconds of the lines the service got, lines sent)."""
    ca, cert, key = bench.pki
    recorder = wp.speech_service(bench.folder, "ssip-latency", 20, speechd)
    server = wp.LineServer(cert, key)
    client = None
    try:
        client, _, _ = wp.start_connected(build, bench.folder, bench.display, ca, server.port,
                                          wp.screen_reader_on(recorder.path))
        if not server.connected.wait(30):
            raise RuntimeError("the client did not connect")
        # Whatever start-up and the connection say is spoken first.
        time.sleep(2)
        rng = random.Random(13)
        sent = {}
        for i in range(lines):
            time.sleep(rng.uniform(0.15, 0.25))
            text = f"latency line {i}"
            sent[text] = time.monotonic()
            server.send(text.encode() + b"\r\n")
        time.sleep(1)
        heard = {text: t for t, text in recorder.received()}
        return [heard[text] - at for text, at in sent.items() if text in heard], len(sent)
    finally:
        wp.stop(client)
        server.close()
        recorder.close()


def print_latency(delays, sent):
    if not delays:
        print(f"latency: none of {sent} lines reached the speech service", flush=True)
        return
    print(f"latency, socket to speech service: {len(delays)} of {sent} lines, median "
          f"{statistics.median(delays) * 1000:.1f} ms, p95 {wp.percentile(delays, 0.95) * 1000:.1f}"
          f" ms (goal 50 / 100)", flush=True)


def flood_row(label, r):
    print(f"{label:<8} {r['mb']:>4} {r['cpu']:>8.2f} {r['longest'] * 1000:>11.1f} "
          f"{r['rss_mb']:>12.1f} {r.get('spoken', '-'):>7} {r.get('skipped', '-'):>8}",
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=os.path.abspath, default=wp.DEFAULT_BUILD)
    parser.add_argument("--sizes", type=int, nargs="+", default=[50])
    parser.add_argument("--runs", type=int, default=3, help="flood pairs per size")
    parser.add_argument("--lines", type=int, default=100, help="latency lines (0: none)")
    parser.add_argument("--speak-ms", type=int, default=300)
    parser.add_argument("--speechd", action="store_true",
                        help="a silent speech-dispatcher in place of the benchmark's own peer")
    args = parser.parse_args()
    wp.check_builds([args.build])
    with wp.Bench("qm_speech_bench_") as bench:
        if args.lines > 0:
            print_latency(*latency(args.build, bench, args.lines, args.speechd))
        print(f"{'speech':<8} {'MB':>4} {'CPU s':>8} {'longest ms':>11} {'peak RSS MB':>12} "
              f"{'spoken':>7} {'skipped':>8}")
        for mb in args.sizes:
            runs = {None: [], "speech": []}
            for _ in range(args.runs):
                for setting in runs:
                    r = flood.with_setting(bench, args.build, setting, args.speak_ms,
                                           args.speechd, megabytes=mb)
                    runs[setting].append(r)
                    flood_row("on" if setting else "off", r)
            med = {setting: dict(mb=mb, **{k: statistics.median(r[k] for r in rs)
                                           for k in ("cpu", "longest", "rss_mb")})
                   for setting, rs in runs.items()}
            if args.runs > 1:
                flood_row("off med", med[None])
                flood_row("on med", med["speech"])
            on, off = med["speech"], med[None]
            print(f"{mb} MB, speech on against off: CPU {on['cpu'] / off['cpu']:.2f}x"
                  f" (goal <= 1.3), longest stall {on['longest'] * 1000:.1f} ms (goal <= 50),"
                  f" peak RSS {on['rss_mb'] - off['rss_mb']:+.1f} MB", flush=True)


if __name__ == "__main__":
    main()
