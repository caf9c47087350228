// Test runner: each test runs in a child process forked from a parent that
// never touches the library, so every test sees the library's state as at
// load and its start-up not yet attempted. The usual --gtest_filter selects
// the tests; the closing line counts them. --gtest_list_tests lists them
// without running any: ctest reads that list and then runs each test on its
// own, with its full name as the filter. A test that skips itself
// (GTEST_SKIP) prints its reason and ends its child with status 77; a run
// whose every test skipped exits with 77 too, which ctest reports as a skip.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool glob_match(const char* pattern, const char* text) {
    if (*pattern == '\0') {
        return *text == '\0';
    }
    if (*pattern == '*') {
        return glob_match(pattern + 1, text) || (*text != '\0' && glob_match(pattern, text + 1));
    }
    if (*text == '\0') {
        return false;
    }
    return (*pattern == '?' || *pattern == *text) && glob_match(pattern + 1, text + 1);
}

bool matches_any(const std::string& patterns, const std::string& name) {
    size_t begin = 0;
    while (begin <= patterns.size()) {
        size_t end = patterns.find(':', begin);
        if (end == std::string::npos) {
            end = patterns.size();
        }
        const std::string one = patterns.substr(begin, end - begin);
        if (!one.empty() && glob_match(one.c_str(), name.c_str())) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

// gtest's filter syntax: POSITIVE[-NEGATIVE], each a ':'-separated list.
bool selected(const std::string& filter, const std::string& name) {
    const size_t dash = filter.find('-');
    const std::string positive = dash == std::string::npos ? filter : filter.substr(0, dash);
    const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
    const bool included = positive.empty() ? true : matches_any(positive, name);
    return included && !matches_any(negative, name);
}

constexpr int skipped_status = 77;

// In a child, only what failed and why a test skipped are printed; the
// parent reports each test.
class failure_printer : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.failed()) {
            std::printf("%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?",
                        result.line_number(), result.message());
        } else if (result.skipped()) {
            std::printf("skipped: %s\n", result.message());
        }
    }
};

// The child's status: 77 when its one test skipped without failing.
int child_status(int run_status) {
    const testing::UnitTest* unit = testing::UnitTest::GetInstance();
    if (run_status == 0 && unit->skipped_test_count() > 0 && unit->successful_test_count() == 0) {
        return skipped_status;
    }
    return run_status;
}

void quiet_child_output() {
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new failure_printer);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool run_disabled = GTEST_FLAG_GET(also_run_disabled_tests);

    std::vector<std::string> names;
    testing::UnitTest* unit = testing::UnitTest::GetInstance();
    for (int s = 0; s < unit->total_test_suite_count(); ++s) {
        const testing::TestSuite* suite = unit->GetTestSuite(s);
        for (int t = 0; t < suite->total_test_count(); ++t) {
            const testing::TestInfo* info = suite->GetTestInfo(t);
            const std::string name = std::string(info->test_suite_name()) + "." + info->name();
            const bool disabled = name.find("DISABLED_") != std::string::npos;
            if (selected(filter, name) && (run_disabled || !disabled)) {
                names.push_back(name);
            }
        }
    }

    int passed = 0;
    int skipped = 0;
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 2;
        }
        if (child == 0) {
            GTEST_FLAG_SET(filter, name);
            quiet_child_output();
            std::exit(child_status(RUN_ALL_TESTS()));
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child) {
            std::perror("waitpid");
            return 2;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++passed;
            std::printf("[       OK ] %s\n", name.c_str());
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == skipped_status) {
            ++skipped;
            std::printf("[  SKIPPED ] %s\n", name.c_str());
        } else {
            failed.push_back(name);
            if (WIFSIGNALED(status)) {
                std::printf("[  FAILED  ] %s (signal %d)\n", name.c_str(), WTERMSIG(status));
            } else {
                std::printf("[  FAILED  ] %s\n", name.c_str());
            }
        }
    }
    for (const std::string& name : failed) {
        std::printf("failed: %s\n", name.c_str());
    }
    std::printf("%d passed, %d failed", passed, static_cast<int>(failed.size()));
    if (skipped > 0) {
        std::printf(", %d skipped", skipped);
    }
    std::printf("\n");
    if (!failed.empty() || names.empty()) {
        return 1;
    }
    return passed == 0 ? skipped_status : 0;
}
