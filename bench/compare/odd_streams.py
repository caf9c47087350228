#!/usr/bin/env python3
"""Writes getevent -lt streams that reach the library's edges, for comparing
two builds of the library output for output and log for log:

    odd_streams.py DIR [COUNT]

Each stream (DIR/odd-N.txt, from a fixed seed per N) mixes strokes of
moving fingers with intervals of 0 ms, negative ones, odd lengths and
seconds, 1 px steps, fast flings, values at the ends of the 32-bit range,
touch-downs without lifts, further contacts, the key code 57, events of
other types, and tuning lines (setQuillonPara replacing and restoring the
tables, setZephyrLevel, setQuillonLogEnable) between events.
"""
import random
import sys

INT32_MIN = -(1 << 31)
INT32_MAX = (1 << 31) - 1


def hex32(v):
    return f"{v & 0xFFFFFFFF:08x}"


def stream(seed, events=3000):
    r = random.Random(seed)
    t = r.randrange(0, 10**6) * 1000  # microseconds
    out = []
    x, y = r.randrange(0, 2000), r.randrange(0, 2000)

    def line(kind, code, value):
        sec, usec = divmod(t, 10**6)
        out.append(f"[{sec:8d}.{usec:06d}] {kind:<12} {code:<20} {value}")

    def step_time():
        nonlocal t
        k = r.random()
        if k < 0.6:
            t += 8000 + r.randrange(-300, 300)
        elif k < 0.7:
            t += 0
        elif k < 0.75:
            t -= r.randrange(1, 20000)  # earlier than its predecessor
        elif k < 0.85:
            t += r.randrange(1, 60000)
        elif k < 0.9:
            t += r.randrange(1, 3) * 10**6 + r.randrange(0, 10**6)
        else:
            t += r.choice([6999, 7000, 30000, 30999, 31000, 999, 1000])
        t = max(t, 0)

    tid = 0
    while len(out) < events:
        k = r.random()
        if k < 0.05:
            line("EV_KEY", "BTN_TOUCH", "DOWN")
        elif k < 0.08:
            line("EV_KEY", "BTN_TOUCH", "UP")
        elif k < 0.10:
            tid += 1
            line("EV_ABS", "ABS_MT_TRACKING_ID", hex32(tid))
        elif k < 0.11:
            line("EV_ABS", "ABS_MT_TRACKING_ID", "ffffffff")
        elif k < 0.115:
            line("EV_KEY", "0039", hex32(r.choice([1, 0, -1, 5])))
        elif k < 0.13:
            out.append("#! setQuillonPara " + r.choice([
                "3 4 12,24,36 0.4,0.3,0.2,0.1,0.1,0.2,0.3,0.4,0.25,0.25,0.25,0.25",
                "2 4 5,50 0.7,0.1,0.1,0.1,0.0,0.0,0.0,1.0",
                "-1 -1 null null",
                "1 2 7 0.5,0.5",
            ]))
        elif k < 0.14:
            out.append(f"#! setZephyrLevel {r.choice([0, 1, 2, 3, -1, 7])}")
        elif k < 0.145:
            out.append(f"#! setQuillonLogEnable {r.choice([0, 1, 256])}")
        else:
            step_time()
            kind = r.random()
            for axis in ("ABS_MT_POSITION_X", "ABS_MT_POSITION_Y"):
                if kind < 0.5:
                    d = r.randrange(-3, 4)
                elif kind < 0.8:
                    d = r.randrange(-120, 121)
                elif kind < 0.95:
                    d = r.randrange(-3000, 3001)
                else:
                    d = r.choice([INT32_MAX, INT32_MIN, 1 << 28, -(1 << 28), 1 << 30])
                if axis.endswith("X"):
                    x = (x + d + (1 << 31)) % (1 << 32) - (1 << 31)
                    v = x
                else:
                    y = (y + d + (1 << 31)) % (1 << 32) - (1 << 31)
                    v = y
                if r.random() < 0.9:
                    line("EV_ABS", axis, hex32(v))
            if r.random() < 0.02:
                line("EV_ABS", "ABS_MT_PRESSURE", hex32(r.randrange(0, 255)))
            line("EV_SYN", "SYN_REPORT", "00000000")
    return "\n".join(out) + "\n"


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    for n in range(count):
        with open(f"{folder}/odd-{n}.txt", "w") as f:
            f.write(stream(1000 + n))


if __name__ == "__main__":
    main()
