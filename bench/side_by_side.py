#!/usr/bin/env python3
"""Two builds of the client side by side, then each new setting on and off.

First, before against after, every setting at its default (all the new
ones off): --repeats rounds, each running before then after (A/B/A/B...) of
  - the flood (bench/whole_program_flood.py, --flood-mb MB at full speed):
    client CPU seconds, wall seconds, longest GUI stall, peak resident memory;
  - idle and latency (bench/idle_latency.py): CPU seconds per minute and GUI
    thread wake-ups per second connected with nothing arriving, then the
    median and p90 from a short line sent to its first drawing on screen;
  - start-up (bench/whole_program_memory.py): exec to the first window
    mapped, on an X server of its own.
The medians print as a table: before, after, after/before.

Then, on the after build only, --pair-repeats rounds of: the flood with
every setting off, with Log Every Session on, and with screen-reader mode on
(speaking to a service of the run's own that takes --speak-ms a message, or
with --speechd to a silent speech-dispatcher);
then a paced flood (--paced LINES_PER_S SECONDS) with the live view closed
and opened (Page Up 3 s in). The medians of client CPU and longest stall
print side by side, with the strip's longest stall for the live view and
peak memory for speech.

    bench/side_by_side.py --before BUILD_OR_PROGRAM --after BUILD_OR_PROGRAM
                          [--repeats 5] [--pair-repeats 3] [--flood-mb 50]
                          [--paced 100 15] [--speak-ms 300] [--speechd] [--no-pairs]

A build is a build folder with client/quellmoor, or the client program in
one. Needs what whole_program_flood.py and idle_latency.py need. Not run by
./test.
"""
import argparse
import math
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import whole_program as wp  # noqa: E402
import whole_program_flood as flood  # noqa: E402
import idle_latency  # noqa: E402
import whole_program_memory  # noqa: E402

# (key, heading, scale) of the before-and-after table, in order.
MEASURES = [("flood_cpu", "flood client CPU s", 1), ("flood_wall", "flood wall s", 1),
            ("flood_longest", "flood longest stall ms", 1000),
            ("flood_rss", "flood peak RSS MB", 1), ("idle_cpu", "idle CPU s/min", 1),
            ("idle_gui_wakes", "idle GUI wakes/s", 1), ("line_median", "line to screen ms", 1),
            ("line_p90", "line to screen p90 ms", 1), ("first_map", "start-up to map s", 1)]


def build_folder(path):
    """A build folder from a folder or the client program in one."""
    path = os.path.abspath(path)
    if os.path.isfile(path):
        return os.path.dirname(os.path.dirname(path))
    return path


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else math.nan


def attempt(what, fn):
    """fn(), or None with a line saying what failed; one failed run does not
    end the set."""
    try:
        return fn()
    except (RuntimeError, OSError) as e:
        print(f"  {what} failed: {e}", flush=True)
        return None


def one_round(args, build, bench):
    out = {}
    r = attempt("flood", lambda: flood.one_run(bench, build, megabytes=args.flood_mb))
    if r:
        out.update(flood_cpu=r["cpu"], flood_wall=r["wall"], flood_longest=r["longest"],
                   flood_rss=r["rss_mb"])
    idle_args = argparse.Namespace(settle_seconds=args.settle_seconds,
                                   idle_seconds=args.idle_seconds, lines=args.lines, records=0)
    r = attempt("idle", lambda: idle_latency.idle_and_latency(idle_args, build, bench))
    if r:
        out.update(idle_cpu=r["cpu_min"], idle_gui_wakes=r["gui_wakes"], line_median=r["median"],
                   line_p90=r["p90"])
    out["first_map"] = attempt("start-up", lambda: whole_program_memory.first_map(
        build, bench.folder, bench.pki[0]))
    return out


def before_after(args, bench):
    builds = {"before": args.before, "after": args.after}
    rounds = {name: [] for name in builds}
    for n in range(args.repeats):
        for name, build in builds.items():
            started, load = time.monotonic(), os.getloadavg()[0]
            rounds[name].append(one_round(args, build, bench))
            print(f"round {n + 1} {name}: {time.monotonic() - started:.0f} s, load {load:.2f}",
                  flush=True)
    print(f"\nmedians of {args.repeats} rounds, every setting at its default "
          f"({args.flood_mb} MB flood):")
    print(f"{'':<24} {'before':>9} {'after':>9} {'after/before':>13}")
    for key, heading, scale in MEASURES:
        b = median(r.get(key) for r in rounds["before"]) * scale
        a = median(r.get(key) for r in rounds["after"]) * scale
        ratio = a / b if b else math.nan
        print(f"{heading:<24} {b:>9.3f} {a:>9.3f} {ratio:>13.2f}", flush=True)


def settings_pairs(args, bench):
    full = {"megabytes": args.flood_mb}
    paced = {"paced": args.paced}
    # (label, setting, flood kind); each "on" is read beside the "off" of its kind.
    runs = [("off", None, full), ("session log", "session log", full),
            ("speech", "speech", full), ("paced off", None, paced),
            ("live view", "live view", paced)]
    results = {label: [] for label, _, _ in runs}
    for n in range(args.pair_repeats):
        for label, setting, kind in runs:
            r = attempt(label, lambda: flood.with_setting(bench, args.after, setting,
                                                          args.speak_ms, args.speechd, **kind))
            if r:
                results[label].append(r)
        print(f"settings round {n + 1} done, load {os.getloadavg()[0]:.2f}", flush=True)

    def med(label, key, scale=1):
        return median(r[key] for r in results[label]) * scale

    print(f"\nafter build, medians of {args.pair_repeats} rounds ({args.flood_mb} MB flood; live"
          f" view: {args.paced[0]:g} lines/s for {args.paced[1]:g} s):")
    print(f"{'setting':<12} {'CPU off s':>10} {'CPU on s':>9} {'on/off':>7} {'stall off ms':>13}"
          f" {'stall on ms':>12}  more")
    for label, off in (("session log", "off"), ("speech", "off"), ("live view", "paced off")):
        c_off, c_on = med(off, "cpu"), med(label, "cpu")
        more = ""
        if label == "speech":
            more = (f"peak RSS {med(off, 'rss_mb'):.1f} -> {med(label, 'rss_mb'):.1f} MB, spoken "
                    f"{med(label, 'spoken'):.0f}, skipped {med(label, 'skipped'):.0f}")
        elif label == "live view":
            more = f"strip stall {med(label, 'strip', 1000):.1f} ms"
        print(f"{label:<12} {c_off:>10.3f} {c_on:>9.3f} {c_on / c_off if c_off else math.nan:>7.2f}"
              f" {med(off, 'longest', 1000):>13.1f} {med(label, 'longest', 1000):>12.1f}  {more}",
              flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--before", type=build_folder, required=True)
    parser.add_argument("--after", type=build_folder, required=True)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--pair-repeats", type=int, default=3)
    parser.add_argument("--flood-mb", type=int, default=50)
    parser.add_argument("--paced", type=float, nargs=2, default=[100, 15],
                        metavar=("LINES_PER_S", "SECONDS"))
    parser.add_argument("--speak-ms", type=int, default=300)
    parser.add_argument("--speechd", action="store_true",
                        help="speech to a silent speech-dispatcher, not the benchmark's own peer")
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--settle-seconds", type=float, default=12)
    parser.add_argument("--lines", type=int, default=30, help="latency lines per round")
    parser.add_argument("--no-pairs", action="store_true", help="before against after only")
    args = parser.parse_args()
    wp.check_builds([args.before, args.after])
    print(f"before: {args.before}\nafter:  {args.after}", flush=True)
    started = time.monotonic()
    with wp.Bench("qm_side_by_side_") as bench:
        before_after(args, bench)
        if not args.no_pairs:
            settings_pairs(args, bench)
    print(f"\nthe whole set took {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
