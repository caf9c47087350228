# quillon_add_gtests(TARGET NAME)
#
# Registers every GoogleTest test of TARGET with CTest as a test of its own,
# named NAME/Suite.Test (the name --gtest_filter takes, after the prefix), so
# that `ctest -N` lists them and `ctest -R` selects them. The list is read
# from the program (`--gtest_list_tests`) when ctest runs, through the
# cross-compiling emulator where there is one, so a build needs no emulator
# and a changed program is listed afresh. A test that skips itself is
# reported by ctest as skipped, never as passed.
include(GoogleTest)

function(quillon_add_gtests target name)
  gtest_discover_tests(${target}
    TEST_PREFIX "${name}/"
    NO_PRETTY_TYPES
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    # A test that skips itself: status 77 from the fresh-process runner,
    # "[  SKIPPED ]" from GoogleTest's own main (ctest's default pattern).
    PROPERTIES SKIP_RETURN_CODE 77
    # Listing under qemu-arm starts the emulator first.
    DISCOVERY_TIMEOUT 60)
endfunction()
