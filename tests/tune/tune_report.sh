#!/bin/sh
# The tuning report of a short search over the shared ELAN, EP0430M09 and
# Atmel recordings (or, without them, the bundled ones, whose resting finger
# gives the jitter figures), opened in headless Chromium; the trade-off
# plot's screenshot is left in FOLDER.
#   tune_report.sh TUNE NODE NODE_MODULES CHECK_SCRIPT FOLDER TRACES RECORDINGS
set -eu
tune=$1 node=$2 modules=$3 check=$4 folder=$5 traces=$6 recordings=$7
mkdir -p "$folder"
elan="$traces/evemu-devices/ELAN CANDO Windows7.1-finger-drag-up-down.events"
ep="$traces/evemu-devices/EP0430M09.1-finger-drag-up-down.events"
atmel="$traces/tslib/Atmel maXTouch Touchscreen.ts-verify-1.events"
if [ -f "$elan" ] && [ -f "$ep" ] && [ -f "$atmel" ]; then
  set -- "$elan" "$ep" "$atmel"
else
  echo "tune_report_page: shared recordings not found under $traces: the bundled ones instead"
  set -- "$recordings/tap.txt" "$recordings/slow-swipe.txt" "$recordings/fast-swipe.txt" \
    "$recordings/rest.txt"
fi
"$tune" --budget 0 --max-runs 150 --no-progress --report "$folder/tune-report.html" "$@" > /dev/null
exec "$node" "$check" "$modules" "$folder/tune-report.html" "$folder/tune-report.png"
