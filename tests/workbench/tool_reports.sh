#!/bin/sh
# Report pages of real recordings, written by quillon-replay and opened in
# headless Chromium: an evemu recording with the prediction on, the
# libinput record sample, and two prediction levels of a bundled swipe side
# by side.
#   tool_reports.sh REPLAY NODE NODE_MODULES CHECK_SCRIPT FOLDER TRACES TEST_DATA RECORDINGS
set -eu
replay=$1 node=$2 modules=$3 check=$4 folder=$5 traces=$6 data=$7 recordings=$8
mkdir -p "$folder"
pages=""
evemu="$traces/aosp/google_pixel_tablet_touchscreen.evemu"
if [ -f "$evemu" ]; then
  "$replay" --log /dev/null --zephyr-level 2 --report "$folder/evemu.html" "$evemu" > /dev/null
  pages="1 $folder/evemu.html"
fi
"$replay" --log /dev/null --zephyr-level 3 --report "$folder/libinput.html" \
  "$data/touchscreen-swipe.yml" > /dev/null
"$replay" --log /dev/null --compare-levels 0 2 --report "$folder/compare.html" \
  "$recordings/slow-swipe.txt" > /dev/null
# shellcheck disable=SC2086
exec "$node" "$check" "$modules" $pages 1 "$folder/libinput.html" 2 "$folder/compare.html"
