#!/usr/bin/env bash
# The library exports exactly the names of its interface, nothing else.
set -euo pipefail
nm_tool=$1 library=$2 expected=$3
actual=$("$nm_tool" -D --defined-only "$library" | awk '{print $3}' | sort)
if ! diff <(sort "$expected") <(printf '%s\n' "$actual"); then
  echo "exported symbols differ from $expected (< expected, > exported)" >&2
  exit 1
fi
