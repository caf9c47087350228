#!/usr/bin/env bash
# scripts/replay-demo: which argument is the recording, what reaches
# quillon-replay, and the summary it writes after the replay.
#   replay_demo_test.sh QUILLON_REPLAY
set -uo pipefail
replay=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

printf '1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n' >"$work/default.params"
printf '1 146 10 20 30\n' >"$work/short.params"
P=$work/default.params

# args for replay-demo | exit status | args quillon-replay should get ("-"
# when the demo must print nothing of its own on standard output)
cases=(
  "|0|recordings/slow-swipe.txt"
  "--params $P|0|--params $P recordings/slow-swipe.txt"
  "--params=$P|0|--params=$P recordings/slow-swipe.txt"
  "--trace recordings/tap.txt|0|--trace recordings/tap.txt"
  "--log $work/log.txt --zephyr-level 3|0|--log $work/log.txt --zephyr-level 3 recordings/slow-swipe.txt"
  "--compare $P $P|0|--compare $P $P recordings/slow-swipe.txt"
  "--params|2|-"
  "--compare $P|2|-"
  "recordings/tap.txt --trace|2|-"
  "recordings/tap.txt recordings/tap.txt|2|-"
  "--params $work/short.params|1|-"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r demo_args want_status tool_args <<<"$entry"
  read -ra demo <<<"$demo_args"
  QUILLON_REPLAY=$replay scripts/replay-demo "${demo[@]}" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = "$want_status" ] || fail "'$demo_args': exit $status, want $want_status"
  if [ "$tool_args" = - ]; then
    [ ! -s "$work/out" ] || fail "'$demo_args': wrote to standard output"
    grep -q '^replay-demo: .* events' "$work/err" && fail "'$demo_args': summary after a failed run"
    continue
  fi
  read -ra tool <<<"$tool_args"
  "$replay" "${tool[@]}" >"$work/want" 2>/dev/null
  cmp -s "$work/out" "$work/want" || fail "'$demo_args': output differs from quillon-replay ${tool_args}"
  recording=${tool[-1]}
  tail -n 2 "$work/err" | head -n 1 | grep -q '^replay-demo: .*[0-9] events, [0-9]* changed (.* %), [0-9]* stroke' ||
    fail "'$demo_args': no figures in the summary"
  tail -n 1 "$work/err" | grep -qF -- "--stats on $recording;" ||
    fail "'$demo_args': the summary does not name $recording"
done

# The figures agree with the replay itself: one output line per event, and
# the changed ones are those that differ from the recording's event lines.
QUILLON_REPLAY=$replay scripts/replay-demo recordings/slow-swipe.txt >"$work/out" 2>"$work/err"
grep -v '^#' recordings/slow-swipe.txt | grep -v '^[[:space:]]*$' >"$work/events"
events=$(wc -l <"$work/out")
changed=$(paste "$work/events" "$work/out" | awk -F '\t' '$1 != $2' | wc -l)
tail -n 2 "$work/err" | head -n 1 | grep -q "^replay-demo: $events events, $changed changed (" ||
  fail "summary $(tail -n 2 "$work/err" | head -n 1) does not say $events events, $changed changed"

# A resting finger's summary gives its jitter as --stats has it; a swipe,
# which has no still stretch, gives none.
QUILLON_REPLAY=$replay scripts/replay-demo recordings/rest.txt >/dev/null 2>"$work/err"
ratio=$("$replay" --stats --log /dev/null recordings/rest.txt 2>&1 >/dev/null |
  awk -F '  +' '$2 == "output / raw" { print $3; exit }')
[ -n "$ratio" ] && [ "$ratio" != - ] || fail "rest.txt: no jitter in --stats"
tail -n 2 "$work/err" | head -n 1 | grep -q "changed (.* %), 1 stroke, jitter output/raw $ratio\$" ||
  fail "rest.txt: summary $(tail -n 2 "$work/err" | head -n 1) does not end with jitter output/raw $ratio"
QUILLON_REPLAY=$replay scripts/replay-demo recordings/slow-swipe.txt >/dev/null 2>"$work/err"
tail -n 2 "$work/err" | head -n 1 | grep -q jitter && fail "slow-swipe.txt: a jitter in the summary"

# Standard input is replayed once and summed up from a copy.
QUILLON_REPLAY=$replay scripts/replay-demo --trace - <recordings/tap.txt >"$work/out" 2>"$work/err"
status=$?
"$replay" --trace recordings/tap.txt >"$work/want" 2>/dev/null
if [ "$status" != 0 ] || ! cmp -s "$work/out" "$work/want"; then
  fail "standard input: exit $status or other output"
fi
tail -n 1 "$work/err" | grep -q 'on standard input;' || fail "standard input: not named in the summary"

((failures == 0)) || exit 1
echo "replay-demo: all cases pass"
