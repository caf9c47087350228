#!/usr/bin/env bash
# The device build (Android.bp) must compile the same library as the CMake
# build: every folder of src/ that holds a source file is one of its srcs
# globs, it names no folder that holds none, and it carries the library's
# floating-point flags.
set -euo pipefail
root=$1
bp=$root/Android.bp
status=0
listed=$(sed -n 's/^ *"\(src\/[a-z_]*\)\/\*\.cpp",$/\1/p' "$bp" | sort -u)
present=$(cd "$root" && find src -name '*.cpp' -printf '%h\n' | sort -u)
for folder in $present; do
  grep -qx "$folder" <<<"$listed" || { echo "Android.bp: $folder/*.cpp missing from srcs"; status=1; }
done
for folder in $listed; do
  grep -qx "$folder" <<<"$present" || { echo "Android.bp: srcs name $folder, which holds no source"; status=1; }
done
for flag in -ffp-contract=off -fno-math-errno -fvisibility=hidden; do
  grep -q -- "\"$flag\"" "$bp" || { echo "Android.bp: cflags lack $flag"; status=1; }
done
exit $status
