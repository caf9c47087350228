#!/usr/bin/env bash
# scripts/check-format and scripts/format-tree on a small tree of their own
# (a git repository with the tree's .clang-format): the check names the
# tracked sources that are not formatted and passes once format-tree has run;
# untracked files and other kinds of files are left alone; a table between
# "clang-format off" and "on" stays as written; outside a git checkout and
# without clang-format-14 the check fails and says why.
#   check_format_test.sh SCRATCH_DIR
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$1
if ! command -v clang-format-14 >/dev/null 2>&1; then
  echo "needs clang-format-14 (scripts/install-deps installs it)"
  exit 77
fi
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch/tree/scripts" "$scratch/tree/src"
tree=$scratch/tree
cp "$source_dir/.clang-format" "$tree/"
cp "$source_dir/scripts/check-format" "$source_dir/scripts/format-tree" "$tree/scripts/"
formatted='int32_t sum(const int32_t* values, int count) {
    int32_t total = 0;
    for (int i = 0; i < count; ++i) total += values[i];
    return total;
}
'
printf '%s' "$formatted" >"$tree/src/good.cpp"
printf 'int32_t sum(const int32_t *values, int count)\n{\n  int32_t total = 0;\n  for (int i = 0; i < count; ++i) total += values[i];\n  return total;\n}\n' \
  >"$tree/src/bad.cpp"
table='// clang-format off
const int rows[][3] = {{1,   2, 3},
                       {10, 20, 30}};
// clang-format on
'
printf '%s' "$table" >"$tree/src/table.h"
printf 'int  untracked ;\n' >"$tree/src/untracked.cpp"
printf 'int  not_a_source ;\n' >"$tree/src/notes.txt"
git -C "$tree" init -q
git -C "$tree" add .clang-format scripts src/good.cpp src/bad.cpp src/table.h src/notes.txt

out=$("$tree/scripts/check-format" 2>&1)
status=$?
[ "$status" = 1 ] || fail "unformatted tree: exit $status, want 1: $out"
grep -qx '  src/bad.cpp' <<<"$out" || fail "unformatted tree: src/bad.cpp not named: $out"
grep -q 'good.cpp\|table.h\|untracked\|notes' <<<"$out" && fail "unformatted tree: names a file it should not: $out"

out=$(cd "$tree" && scripts/check-format --diff src/bad.cpp 2>&1)
status=$?
[ "$status" = 1 ] || fail "--diff: exit $status, want 1"
grep -qxF -- '+int32_t sum(const int32_t* values, int count) {' <<<"$out" || fail "--diff: no diff: $out"

"$tree/scripts/format-tree" || fail "format-tree: exit $?"
[ "$(cat "$tree/src/bad.cpp")" = "${formatted%$'\n'}" ] || fail "format-tree: src/bad.cpp is: $(cat "$tree/src/bad.cpp")"
[ "$(cat "$tree/src/table.h")" = "${table%$'\n'}" ] || fail "format-tree: the table moved: $(cat "$tree/src/table.h")"
[ "$(cat "$tree/src/untracked.cpp")" = 'int  untracked ;' ] || fail "format-tree: formatted an untracked file"
[ "$(cat "$tree/src/notes.txt")" = 'int  not_a_source ;' ] || fail "format-tree: formatted a text file"

out=$("$tree/scripts/check-format" 2>&1)
status=$?
{ [ "$status" = 0 ] && [ "$out" = "check-format: 3 files formatted" ]; } ||
  fail "formatted tree: exit $status, '$out'"

"$tree/scripts/check-format" "$tree/src/missing.cpp" 2>/dev/null
status=$?
[ "$status" = 2 ] || fail "a missing file: exit $status, want 2"

# Outside a git checkout there is no list of sources: an error, not a pass.
mkdir -p "$scratch/loose/scripts"
cp "$tree/.clang-format" "$scratch/loose/"
cp "$tree/scripts/check-format" "$scratch/loose/scripts/"
out=$("$scratch/loose/scripts/check-format" 2>&1)
status=$?
{ [ "$status" = 2 ] && grep -q "is not a git checkout" <<<"$out"; } ||
  fail "outside a git checkout: exit $status, '$out'"

# Without clang-format-14 on the PATH (dirname is all the script needs
# before it looks).
mkdir -p "$scratch/bin"
ln -sf "$(command -v dirname)" "$scratch/bin/dirname"
out=$(PATH=$scratch/bin "$BASH" "$tree/scripts/check-format" 2>&1)
status=$?
{ [ "$status" = 2 ] && grep -q "clang-format-14 is not installed" <<<"$out"; } ||
  fail "without clang-format-14: exit $status, '$out'"

((failures == 0)) || exit 1
echo "check-format: all cases pass"
