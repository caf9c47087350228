#!/bin/sh
# Tuning reports of the recordings objective opened in headless Chromium:
# - a short search over the shared ELAN, EP0430M09 and Atmel recordings (or,
#   without them, the bundled ones, whose resting finger gives the jitter
#   figures), held out nothing;
# - a search over the bundled recordings holding out a simulated panel's
#   recording (holds and moves, so that both figures are measured on it);
# - a search holding out a swipe too short to measure either figure on;
# - a search over the bundled swipes alone, where no record has a jitter
#   figure to plot;
# - a search on the simulated truth of the bundled recordings' panel (the
#   default objective).
# The screenshots are left in FOLDER.
#   tune_report.sh TUNE REPLAY NODE NODE_MODULES CHECK_SCRIPT FOLDER TRACES RECORDINGS
set -eu
tune=$1 replay=$2 node=$3 modules=$4 check=$5 folder=$6 traces=$7 recordings=$8
mkdir -p "$folder"
elan="$traces/evemu-devices/ELAN CANDO Windows7.1-finger-drag-up-down.events"
ep="$traces/evemu-devices/EP0430M09.1-finger-drag-up-down.events"
atmel="$traces/tslib/Atmel maXTouch Touchscreen.ts-verify-1.events"
bundled="$recordings/tap.txt $recordings/slow-swipe.txt $recordings/fast-swipe.txt $recordings/rest.txt"
if [ -f "$elan" ] && [ -f "$ep" ] && [ -f "$atmel" ]; then
  set -- "$elan" "$ep" "$atmel"
else
  echo "tune_report_page: shared recordings not found under $traces: the bundled ones instead"
  # shellcheck disable=SC2086  # the bundled paths hold no blank
  set -- $bundled
fi
"$tune" --objective recording --budget 0 --max-runs 150 --no-progress --report "$folder/tune-report.html" "$@" > /dev/null

printf '%s\n' '{"density_px_per_cm": 146, "interval_ms": {"median": 8, "p5": 7.7, "p95": 8.3},' \
  ' "still_noise_px": {"x": {"sigma": 1.5, "ar1": 0.4}, "y": {"sigma": 1.5, "ar1": 0.4}}}' \
  > "$folder/panel.json"
"$replay" --simulate "$folder/panel.json" --seed 3 --truth-out "$folder/held-out-truth.csv" \
  > "$folder/held-out.txt"
# shellcheck disable=SC2086
"$tune" --objective recording --budget 0 --max-runs 150 --no-progress --holdout "$folder/held-out.txt" \
  --report "$folder/tune-held-out.html" $bundled > /dev/null

"$tune" --objective recording --budget 0 --max-runs 30 --no-progress --holdout "$recordings/fast-swipe.txt" \
  --report "$folder/tune-unmeasured.html" "$recordings/tap.txt" "$recordings/slow-swipe.txt" \
  "$recordings/rest.txt" > /dev/null

"$tune" --objective recording --budget 0 --max-runs 30 --no-progress --report "$folder/tune-empty.html" \
  "$recordings/fast-swipe.txt" "$recordings/slow-swipe.txt" > /dev/null

# shellcheck disable=SC2086
"$tune" --budget 0 --max-runs 30 --no-progress --report "$folder/tune-truth.html" $bundled > /dev/null

exec "$node" "$check" "$modules" "$folder/tune-report.html" "$folder/tune-report.png" plain \
  "$folder/tune-held-out.html" "$folder/tune-held-out.png" held \
  "$folder/tune-unmeasured.html" "$folder/tune-unmeasured.png" unmeasured \
  "$folder/tune-empty.html" "$folder/tune-empty.png" empty \
  "$folder/tune-truth.html" "$folder/tune-truth.png" truth
