#!/usr/bin/env python3
"""Prints the benchmark table: cost per event of every case, its ratio to
the floor and to the 1-euro filter on the same stream, and (when given) the
instructions per event counted by callgrind.

    report.py [--markdown] [--callgrind FILE] [--arm FILE] RESULT.json [RESULT.json ...]

RESULT.json are Google Benchmark JSON outputs of quillon_bench (the active
and the passive run); repeated runs are summarised by their median. Each
FILE holds lines "case stream events coordinate_events instructions
[output_hash]": callgrind's counts on the host, and with --arm the counts
of the 32-bit ARM build under qemu-arm, printed beside them with the ARM
targets.
"""
import argparse
import json
import math
import sys

FLOOR = "floor"
ONE_EURO = "one_euro"
PREDICTION_CASES = ["predict_30ms", "predict_20ms", "predict_10ms"]

# The goals of the event path: (what, cases, measure, bound). A goal over
# several cases holds when it holds for the dearest of them. "ir" is
# instructions per event (callgrind), "euro" ns/event over the 1-euro
# filter's on the same stream.
TARGETS = [
    ("prediction plus filter, instructions per event", PREDICTION_CASES, "ir", 250),
    ("position filter alone, instructions per event", ["filter"], "ir", 150),
    ("prediction plus filter, time against the 1-euro filter", PREDICTION_CASES, "euro", 4.0),
    ("position filter alone, time against the 1-euro filter", ["filter"], "euro", 4.0),
    ("passive (start-up failed), instructions per event", ["passive"], "ir", 17),
    ("idle (no gesture), instructions per event", ["idle"], "ir", 31),
]
# The goals of the 32-bit ARM build (armeabi-v7a, no hardware divide),
# instructions per event counted under qemu-arm.
ARM_TARGETS = [
    ("prediction plus filter, ARM instructions per event", PREDICTION_CASES, 260),
    ("position filter alone, ARM instructions per event", ["filter"], 150),
    ("passive (start-up failed), ARM instructions per event", ["passive"], 10),
    ("idle (no gesture), ARM instructions per event", ["idle"], 20),
]
STREAM_ORDER = ["mix", "drag", "fling", "hold"]
CASE_ORDER = ["floor", "passive", "idle", "filter", "predict_30ms", "predict_20ms", "predict_10ms",
              "traced_20ms", "one_euro", "kalman_cv"]


def load(paths):
    context = None
    modes = []
    rows = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        ctx = data.get("context", {})
        modes.append(ctx.get("quillon_mode", "?"))
        if context is None or ctx.get("quillon_mode") == "active":
            context = ctx
        plain = {}
        medians = {}
        spreads = {}
        for b in data["benchmarks"]:
            name = b["run_name"]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = b
                elif b.get("aggregate_name") == "cv":
                    spreads[name] = b["cpu_time"]
            else:
                plain.setdefault(name, b)
        for name, b in plain.items():
            chosen = medians.get(name, b)
            case, stream = name.split("/", 1)
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[chosen["time_unit"]]
            ns = chosen["cpu_time"] * scale / chosen["events"]
            rows[(case, stream)] = {
                "ns": ns,
                "label": b.get("label", ""),
                "moved": b.get("moved", 0.0),
                "cv": spreads.get(name),
                "repetitions": b.get("repetitions", 1),
            }
    return context or {}, modes, rows


def cpu_model():
    """The processor's model name as lscpu shows it, from /proc/cpuinfo."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "?"


def load_counts(path, with_hash=False):
    """(case, stream) -> (per event, per coordinate[, output hash])."""
    counts = {}
    if not path:
        return counts
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) in (5, 6):
                events, coordinates, instructions = (int(x) for x in parts[2:5])
                value = (instructions / events, instructions / coordinates)
                if with_hash:
                    value += (parts[5] if len(parts) == 6 else None,)
                counts[(parts[0], parts[1])] = value
    return counts


def ordered(items, order):
    known = [x for x in order if x in items]
    return known + sorted(x for x in items if x not in order)


def fmt(value, digits):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "-"
    return f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--callgrind")
    parser.add_argument("--arm")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()

    context, modes, rows = load(args.results)
    ir = load_counts(args.callgrind)
    arm = load_counts(args.arm, with_hash=True)
    cases = ordered({c for c, _ in rows}, CASE_ORDER)
    streams = ordered({s for _, s in rows}, STREAM_ORDER)

    reps = max(r["repetitions"] for r in rows.values())
    print(f"libquillon event path, {context.get('date', '?')[:10]} on {context.get('host_name', '?')}: "
          f"{cpu_model()}, {context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
          f"load {', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}; "
          f"processes: {', '.join(modes)}; CPU time, median of {reps}")
    print()

    main_stream = streams[0]
    headers = ["case", "what", "ns/event", "Mevents/s", "x floor", "x 1-euro", "spread", "moved"]
    if ir:
        headers += ["Ir/event", "Ir/coord"]
    table = []
    for case in cases:
        r = rows.get((case, main_stream))
        if r is None:
            continue
        floor = rows.get((FLOOR, main_stream))
        euro = rows.get((ONE_EURO, main_stream))
        line = [
            case,
            r["label"],
            fmt(r["ns"], 1),
            fmt(1e3 / r["ns"], 1),
            fmt(r["ns"] / floor["ns"], 1) if floor else "-",
            fmt(r["ns"] / euro["ns"], 2) if euro else "-",
            (fmt(100.0 * r["cv"], 0) + "%") if r["cv"] is not None else "-",
            fmt(100.0 * r["moved"], 0) + "%",
        ]
        if ir:
            per_event, per_coordinate = ir.get((case, main_stream), (None, None))
            line += [fmt(per_event, 0), fmt(per_coordinate, 0)]
        table.append(line)
    print(f'Stream "{main_stream}" (cost per event over all its events, coordinates and the rest):')
    emit(headers, table, args.markdown, numeric_from=2)

    if len(streams) > 1:
        print()
        print("ns/event per stream (ratio to the 1-euro filter on the same stream):")
        headers = ["case"] + streams
        table = []
        for case in cases:
            line = [case]
            for s in streams:
                r = rows.get((case, s))
                euro = rows.get((ONE_EURO, s))
                if r is None:
                    line.append("-")
                elif euro:
                    line.append(f"{r['ns']:.1f} ({r['ns'] / euro['ns']:.2f})")
                else:
                    line.append(f"{r['ns']:.1f}")
            table.append(line)
        emit(headers, table, args.markdown, numeric_from=1)
    print()
    print(f'Targets on "{main_stream}":')
    emit_targets(rows, ir, main_stream, args.markdown)
    if arm:
        print()
        emit_arm(cases, ir, load_counts(args.callgrind, with_hash=True), arm, main_stream,
                 args.markdown)
    print()
    print("x floor, x 1-euro: ns/event of the case divided by that of the floor, of the 1-euro "
          "filter. spread: coefficient of variation over the repetitions. moved: share of the "
          "coordinate events whose value the case changed.")
    if ir:
        print("Ir/event, Ir/coord: instructions (callgrind) inside the case's call per event, and "
              "per X or Y event, of the same stream.")
    return 0


def emit_targets(rows, ir, stream, markdown):
    euro = rows.get((ONE_EURO, stream))
    headers = ["target", "cases", "measured", "goal", "met"]
    table = []
    for what, cases, measure, bound in TARGETS:
        values = []
        for case in cases:
            if measure == "ir":
                per_event = ir.get((case, stream), (None, None))[0]
                if per_event is not None:
                    values.append(per_event)
            else:
                r = rows.get((case, stream))
                if r is not None and euro:
                    values.append(r["ns"] / euro["ns"])
        if measure == "ir":
            shown, goal = (fmt(max(values), 0) if values else "-"), f"<= {bound}"
        else:
            shown, goal = (fmt(max(values), 2) + " x" if values else "-"), f"<= {bound:.0f} x"
        met = "-" if not values else ("yes" if max(values) <= bound else "no")
        table.append([what, ", ".join(cases), shown, goal, met])
    emit(headers, table, markdown, numeric_from=2)


def emit_arm(cases, ir, ir_hashes, arm, stream, markdown):
    print(f'Instructions per event on "{stream}", x86-64 (callgrind) and 32-bit ARM '
          f'(armv7-a, Thumb-2, counted under qemu-arm; emulated time is not measured):')
    headers = ["case", "x86 Ir/event", "ARM/event", "ARM/coord", "ARM / x86", "same output"]
    table = []
    for case in ordered({c for c, s in arm if s == stream}, CASE_ORDER):
        per_event, per_coordinate, arm_hash = arm[(case, stream)]
        x86 = ir.get((case, stream), (None, None))[0]
        x86_hash = ir_hashes.get((case, stream), (None, None, None))[2]
        same = "-" if x86_hash is None or arm_hash is None else (
            "yes" if x86_hash == arm_hash else "NO")
        table.append([case, fmt(x86, 0), fmt(per_event, 0), fmt(per_coordinate, 0),
                      fmt(per_event / x86, 2) if x86 else "-", same])
    emit(headers, table, markdown, numeric_from=1)
    print()
    print(f'ARM targets on "{stream}":')
    headers = ["target", "cases", "measured", "goal", "met"]
    table = []
    for what, target_cases, bound in ARM_TARGETS:
        values = [arm[(c, stream)][0] for c in target_cases if (c, stream) in arm]
        shown = fmt(max(values), 0) if values else "-"
        met = "-" if not values else ("yes" if max(values) <= bound else "no")
        table.append([what, ", ".join(target_cases), shown, f"<= {bound}", met])
    emit(headers, table, markdown, numeric_from=2)
    print("same output: the hash of every output value of the ARM run equals the x86 run's.")


def emit(headers, table, markdown, numeric_from):
    if markdown:
        print("| " + " | ".join(headers) + " |")
        print("|" + "|".join("---:" if i >= numeric_from else "---" for i in range(len(headers))) + "|")
        for line in table:
            print("| " + " | ".join(line) + " |")
        return
    widths = [max(len(h), *(len(line[i]) for line in table)) for i, h in enumerate(headers)]
    def row(cells):
        return "  ".join(c.rjust(w) if i >= numeric_from else c.ljust(w)
                         for i, (c, w) in enumerate(zip(cells, widths))).rstrip()
    print(row(headers))
    print(row(["-" * w for w in widths]))
    for line in table:
        print(row(line))


if __name__ == "__main__":
    sys.exit(main())
