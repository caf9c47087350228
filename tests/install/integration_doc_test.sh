#!/usr/bin/env bash
# Runs the commands of docs/integration.md as written: every ```sh block in
# order, in a fresh folder holding build/host (the build under test), app.cpp
# (the install test's consumer) and an adb on PATH whose `logcat` answers with
# a threadtime capture of a traced replay; DIR is a fresh prefix. Then the
# ```cmake block, in a project that builds app.cpp against DIR.
# Usage: integration_doc_test.sh SOURCE_DIR BUILD_DIR WORK_DIR CMAKE
set -euo pipefail
source_dir=$1 build=$2 work=$3 cmake=$4
doc=$source_dir/docs/integration.md

fail() { echo "integration_doc_test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/build" "$work/bin"
ln -s "$build" "$work/build/host"
cp "$source_dir/tests/install/consumer/consumer.cpp" "$work/app.cpp"
prefix=$work/DIR

# adb: `logcat -c` clears nothing; `logcat -v threadtime` prints the library's
# messages of a traced replay of a bundled recording, in that form.
cat >"$work/bin/adb" <<SHIM
#!/usr/bin/env bash
set -euo pipefail
[ "\$1" = logcat ] || { echo "adb: only logcat here" >&2; exit 1; }
[ "\${2-}" = -c ] && exit 0
[ "\${2-} \${3-}" = "-v threadtime" ] || { echo "adb: only logcat -c and -v threadtime here" >&2; exit 1; }
echo "--------- beginning of main"
"$build/tools/quillon-replay" --trace --log-format threadtime --log - "$source_dir/recordings/slow-swipe.txt"
SHIM
chmod +x "$work/bin/adb"

blocks() { awk -v kind="$1" '$0 == "```" kind { on = 1; next } $0 == "```" { on = 0 } on' "$doc"; }

commands=$(blocks sh | sed "s#DIR#$prefix#g")
[ -n "$commands" ] || fail "no sh block in $doc"
printf '%s\n' "$commands" >"$work/commands.sh"
(cd "$work" && PATH=$work/bin:$PATH bash -euo pipefail commands.sh) >"$work/commands.out" 2>&1 ||
  { cat "$work/commands.out" >&2; fail "a command of docs/integration.md failed (commands.sh in $work)"; }
[ -f "$prefix/include/quillon.h" ] || fail "the commands did not install into DIR"
grep -q '^agrees: ' "$work/commands.out" || { cat "$work/commands.out" >&2; fail "--check-log did not agree"; }

mkdir -p "$work/cmake-app"
{
  echo 'cmake_minimum_required(VERSION 3.20)'
  echo 'project(app LANGUAGES CXX)'
  echo 'set(CMAKE_CXX_STANDARD 17)'
  echo "add_executable(app $work/app.cpp)"
  blocks cmake
} >"$work/cmake-app/CMakeLists.txt"
"$cmake" -S "$work/cmake-app" -B "$work/cmake-app/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/cmake.out" 2>&1 || { cat "$work/cmake.out" >&2; fail "the cmake block does not configure"; }
"$cmake" --build "$work/cmake-app/build" >"$work/cmake.out" 2>&1 ||
  { cat "$work/cmake.out" >&2; fail "the cmake block does not build"; }
"$work/cmake-app/build/app"
echo "integration_doc_test: every command of docs/integration.md ran"
