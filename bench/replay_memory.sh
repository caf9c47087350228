#!/usr/bin/env bash
# Peak memory of quillon-replay on a short and on a long recording (10
# thousand and a million events, the same strokes repeated): the replay
# streams, so both peaks should be the same.
# Usage: bench/replay_memory.sh REPLAY
set -euo pipefail
replay=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def stroke(t, x0):
    lines = []
    def ev(typ, code, value):
        lines.append("[%8d.%06d] %04x %04x %08x" % (t[0] // 1000000, t[0] % 1000000, typ, code, value & 0xffffffff))
    ev(3, 0x39, 0); ev(1, 0x14a, 1)
    for i in range(48):
        ev(3, 0x35, x0 + 7 * i); ev(3, 0x36, 900 - 3 * i); ev(0, 0, 0); t[0] += 8000
    ev(3, 0x39, -1); ev(1, 0x14a, 0); ev(0, 0, 0); t[0] += 50000
    return lines
one = stroke([1000000], 100)
for name, events in (("short", 10000), ("long", 1000000)):
    with open("%s/%s.txt" % (work, name), "w") as f:
        written, t = 0, [1000000]
        while written < events:
            for line in stroke(t, 100 + written % 300):
                f.write(line + "\n")
            written += len(one)
# The same strokes as a libinput record, read by the YAML form.
def yaml_stroke(t, x0):
    lines = []
    def ev(typ, code, value):
        lines.append("    - [%3d, %6d, %3d, %3d, %5d]" % (t[0] // 1000000, t[0] % 1000000, typ, code, value))
    lines.append("  - evdev:")
    ev(3, 0x39, 0); ev(1, 0x14a, 1)
    for i in range(48):
        ev(3, 0x35, x0 + 7 * i); ev(3, 0x36, 900 - 3 * i); ev(0, 0, 0); t[0] += 8000
    ev(3, 0x39, -1); ev(1, 0x14a, 0); ev(0, 0, 0); t[0] += 50000
    return lines
for name, events in (("short", 10000), ("long", 1000000)):
    with open("%s/%s.yml" % (work, name), "w") as f:
        f.write("version: 1\nndevices: 1\ndevices:\n- node: /dev/input/event7\n  events:\n")
        written, t = 0, [1000000]
        while written < events:
            for line in yaml_stroke(t, 100 + written % 300):
                f.write(line + "\n")
            written += len(one)
PY
for name in short long short.yml long.yml; do
  case $name in *.yml) ;; *) name=$name.txt ;; esac
  /usr/bin/time -f "%M" -o "$work/$name.rss" "$replay" "$work/$name" >/dev/null 2>"$work/$name.err"
  printf '%-9s %8d events  peak RSS %6d KiB\n' "$name" "$(grep -c '[0-9]' "$work/$name")" "$(cat "$work/$name.rss")"
done
