#!/bin/sh
# Report pages of real recordings, written by quillon-replay and opened in
# headless Chromium. The bundled set: the libinput record sample, two and
# three prediction levels of the bundled swipes overlaid, and a simulated
# panel's strokes with the figures against their true path. The shared
# set: the tablet recording the library leaves alone, the recording whose
# strokes it filters only in part, and an evemu recording with the
# prediction on; without those recordings it skips (exit 77) and says which
# it needs.
#   tool_reports.sh bundled|shared REPLAY NODE NODE_MODULES CHECK_SCRIPT FOLDER TRACES TEST_DATA RECORDINGS
set -eu
set_name=$1 replay=$2 node=$3 modules=$4 check=$5 folder=$6 traces=$7 data=$8 recordings=$9
mkdir -p "$folder"
if [ "$set_name" = shared ]; then
  tablet="$traces/aosp/google_pixel_tablet_touchscreen.evemu"
  dth="$traces/evemu-devices/Wacom DTH2242 Finger.events"
  atmel="$traces/evemu-devices/Atmel maXTouch Touchscreen.1-finger-drag-up-down.events"
  missing=""
  for f in "$tablet" "$dth" "$atmel"; do
    [ -f "$f" ] || missing="$missing '$f'"
  done
  if [ -n "$missing" ]; then
    echo "skipped: needs the shared recordings$missing (QUILLON_SHARED_DATA)"
    exit 77
  fi
  "$replay" --log /dev/null --zephyr-level 2 --report "$folder/tablet.html" "$tablet" > /dev/null 2>&1
  "$replay" --log /dev/null --report "$folder/dth2242.html" "$dth" > /dev/null
  "$replay" --log /dev/null --compare-levels 1 3 --report "$folder/atmel.html" "$atmel" > /dev/null
  exec "$node" "$check" "$modules" 1 "$folder/tablet.html" banner 1 "$folder/dth2242.html" filtered \
    2 "$folder/atmel.html" predicted
fi
"$replay" --log /dev/null --zephyr-level 3 --report "$folder/libinput.html" \
  "$data/touchscreen-swipe.yml" > /dev/null
# From the source tree, so that the page's title is the relative path the
# README's screenshot (docs/report.png, this page's compare.png) shows.
(cd "$recordings/.." && "$replay" --log /dev/null --compare-levels 0 2 \
  --report "$folder/compare.html" recordings/slow-swipe.txt > /dev/null)
"$replay" --log /dev/null --compare-levels 0 2 3 --report "$folder/compare3.html" \
  "$recordings/fast-swipe.txt" > /dev/null
# A simulated panel with its true path: the figures against the truth.
printf '%s\n' '{"density_px_per_cm": 146, "interval_ms": {"median": 8, "p5": 7.7, "p95": 8.3},' \
  ' "still_noise_px": {"x": {"sigma": 1.5, "ar1": 0.4}, "y": {"sigma": 1.5, "ar1": 0.4}}}' \
  > "$folder/panel.json"
"$replay" --simulate "$folder/panel.json" --seed 2 --truth-out "$folder/truth.csv" \
  > "$folder/synthetic.txt"
"$replay" --log /dev/null --compare-levels 0 2 --latency 20 --truth "$folder/truth.csv" \
  --report "$folder/truth.html" "$folder/synthetic.txt" > /dev/null
exec "$node" "$check" "$modules" 1 "$folder/libinput.html" - 2 "$folder/compare.html" - \
  3 "$folder/compare3.html" predicted 2 "$folder/truth.html" predicted,truth,latency
