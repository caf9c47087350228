#!/usr/bin/env python3
"""Where the ARM instructions go: sums a profile of the instruction counter
(qemu/insn_count.c, profile=FILE) by function of the library, and with
--lines prints the library's instructions of the dearest functions with
their counts.

    arm_profile.py PROFILE LIBRARY.so BASE [--lines N]

BASE is the library's load address that quillon_profile prints ("library
base:"). Addresses outside the library are summed as "(outside)".
"""
import argparse
import bisect
import collections
import subprocess


def symbols(library):
    out = subprocess.run(["arm-linux-gnueabihf-nm", "-C", "--defined-only", "-n", library],
                         capture_output=True, text=True, check=True).stdout
    starts, names = [], []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            starts.append(int(parts[0], 16) & ~1)
            names.append(parts[2])
    return starts, names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("profile")
    parser.add_argument("library")
    parser.add_argument("base")
    parser.add_argument("--lines", type=int, default=0)
    args = parser.parse_args()
    base = int(args.base, 16)
    starts, names = symbols(args.library)
    per_address = collections.Counter()
    with open(args.profile) as f:
        for line in f:
            address, count = line.split()
            per_address[int(address, 16)] += int(count)
    per_function = collections.Counter()
    total = sum(per_address.values())
    for address, count in per_address.items():
        offset = address - base
        i = bisect.bisect_right(starts, offset) - 1
        name = names[i] if 0 <= offset and i >= 0 else "(outside)"
        per_function[name] += count
    for name, count in per_function.most_common():
        print(f"{count:12d} {100.0 * count / total:5.1f}%  {name}")
    if args.lines:
        dis = subprocess.run(["arm-linux-gnueabihf-objdump", "-d", "-C", "--no-show-raw-insn",
                              args.library], capture_output=True, text=True, check=True).stdout
        wanted = {name for name, _ in per_function.most_common(args.lines)}
        current = None
        for line in dis.splitlines():
            if line.endswith(">:"):
                current = line.split("<", 1)[1][:-2]
                if current in wanted:
                    print("\n" + line)
                continue
            if current in wanted and ":" in line:
                try:
                    offset = int(line.split(":", 1)[0], 16)
                except ValueError:
                    continue
                print(f"{per_address.get(base + offset, 0):10d} {line}")


if __name__ == "__main__":
    main()
