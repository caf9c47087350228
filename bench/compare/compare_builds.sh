#!/usr/bin/env bash
# Compares two builds of quillon-replay run for run: output, log and exit
# status byte for byte, on every bundled and shared recording and on
# generated streams at the library's edges (odd_streams.py), with the
# prediction off, at each level (by --zephyr-level and by the platform's
# property), traced and untraced, and under device records that reach the
# edges of the density (0, 1, -1, negative, large, the ends of the 32-bit
# range), rejected rows and thresholds, no device and a failing ioctl.
#
#   bench/compare/compare_builds.sh [--arm] [--jobs N] OLD_BUILD NEW_BUILD
#
# With --arm both builds are ARM builds, run under qemu-arm. Prints one line
# per differing run and the count of equal runs.
set -uo pipefail
cd "$(dirname "$0")/../.."
arm=0 jobs=4
while (($#)); do
  case "$1" in
    --arm) arm=1 ;;
    --jobs) jobs=$2; shift ;;
    *) break ;;
  esac
  shift
done
old=$1/tools/quillon-replay
new=$2/tools/quillon-replay
emulator=""
((arm)) && emulator="qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/odd" "$work/params"
python3 bench/compare/odd_streams.py "$work/odd" 20

# enable density rows (4 weights each x 3) thresholds (3)
write_params() {
  local name=$1 density=$2 rows=${3:-"10 20 30 40 10 10 20 60 0 10 20 70"} thresholds=${4:-"10 30 40"}
  echo "1 $density $rows $thresholds" >"$work/params/$name"
}
write_params d146 146
write_params d0 0
write_params d1 1
write_params dm1 -1
write_params dm146 -146
write_params d500 500
write_params d2000000 2000000
write_params dmax 2147483647
write_params dmin -2147483648
write_params rejected 147 "25 25 25 26 150 -50 0 0 0 10 20 70" "10 40 30"
echo "0 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40" >"$work/params/disabled"

recordings=(recordings/*.txt tests/replay/data/*.yml)
while IFS= read -r -d '' f; do recordings+=("$f"); done \
  < <(find ../shared/data/traces \( -name '*.txt' -o -name '*.events' -o -name '*.evemu' \) -print0 2>/dev/null | sort -z)
odd=("$work"/odd/*.txt)

levels=("" "--zephyr-level 0" "--zephyr-level 1" "--zephyr-level 2" "--zephyr-level 3"
        "--prop ro.hardware=qh2284 --prop sys.input.TouchZephyrLevel=1"
        "--prop ro.hardware=qh2284")
devices_all=("" "--params $work/params/d0" "--params $work/params/d1" "--params $work/params/dm1"
             "--params $work/params/dm146" "--params $work/params/d500"
             "--params $work/params/d2000000" "--params $work/params/dmax"
             "--params $work/params/dmin" "--params $work/params/rejected"
             "--params $work/params/disabled" "--no-device" "--ioctl-error")
devices_some=("" "--params $work/params/dm146" "--params $work/params/d2000000"
              "--params $work/params/dmin")

runs=$work/runs
: >"$runs"
for f in "${recordings[@]}" "${odd[@]}"; do
  devices=("${devices_some[@]}")
  case $f in recordings/* | "$work"/odd/*) devices=("${devices_all[@]}") ;; esac
  for device in "${devices[@]}"; do
    for level in "${levels[@]}"; do
      for trace in "" "--trace"; do
        echo "$f|$device $level $trace" >>"$runs"
      done
    done
  done
done

one() {
  local f=${1%%|*} options=${1#*|} n=$2
  local d=$work/run.$n
  mkdir -p "$d"
  # shellcheck disable=SC2086
  $emulator "$old" $options --log "$d/old.log" "$f" >"$d/old.out" 2>"$d/old.err"
  local old_rc=$?
  # shellcheck disable=SC2086
  $emulator "$new" $options --log "$d/new.log" "$f" >"$d/new.out" 2>"$d/new.err"
  local new_rc=$?
  if [ "$old_rc" = "$new_rc" ] && cmp -s "$d/old.out" "$d/new.out" && cmp -s "$d/old.err" "$d/new.err" &&
     { [ ! -e "$d/old.log" ] && [ ! -e "$d/new.log" ] || cmp -s "$d/old.log" "$d/new.log"; }; then
    echo same
  else
    echo "DIFFERS: $f $options (exit $old_rc vs $new_rc)"
  fi
  rm -rf "$d"
}
export -f one
export work old new emulator
nl -ba -w1 -s' ' "$runs" | sed 's/^\([0-9]*\) \(.*\)$/\2\t\1/' |
  tr '\t' '\n' | xargs -d '\n' -n 2 -P "$jobs" bash -c 'one "$0" "$1"' >"$work/results"
grep -v '^same$' "$work/results"
same=$(grep -c '^same$' "$work/results")
total=$(wc -l <"$work/results")
echo "compare: $same of $total runs equal"
[ "$same" = "$total" ]
