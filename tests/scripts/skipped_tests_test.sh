#!/usr/bin/env bash
# scripts/skipped-tests on small JUnit files of ctest: each skipped test is
# named with the reason it printed, less the runner's own lines; a skip
# without a reason fails the run; a run without skips says so.
#   skipped_tests_test.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
data=tests/scripts/data
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

out=$(scripts/skipped-tests "$data/skips.xml")
status=$?
[ "$status" = 1 ] || fail "skips.xml: exit $status, want 1 (a skip without a reason)"
want='skipped: tools/A.B: NO REASON GIVEN
skipped: x & y: needs <thing>'
[ "$out" = "$want" ] || fail "skips.xml: got
$out"

out=$(scripts/skipped-tests "$data/no-skips.xml")
status=$?
[ "$status" = 0 ] && [ "$out" = "skipped: none" ] || fail "no-skips.xml: exit $status, '$out'"

scripts/skipped-tests "$data/missing.xml" 2>/dev/null
status=$?
[ "$status" = 2 ] || fail "a missing file: exit $status, want 2"

((failures == 0)) || exit 1
echo "skipped-tests: all cases pass"
