// The host stand-ins answer the platform's calls as the platform documents
// them, for any consumer that calls more than the library does.
#include <android/log.h>
#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "quillon_host/log_sink.h"
#include "quillon_host/properties.h"
#include "support/library.h"

namespace {

struct property_case {
    const char* name;
    const char* stored;  // null: unset
    const char* default_value;
    // Null stands for the stored value cut to PROPERTY_VALUE_MAX - 1 characters, which the loop
    // works out: a limit of 92 keeps 91 of the 120.
    const char* expected;
};

TEST(HostProperties, UnsetAndEmptyGiveTheDefault) {
    const std::string long_value(120, 'x');
    const property_case cases[] = {
        {"unset, default", nullptr, "dflt", "dflt"},
        {"unset, no default", nullptr, nullptr, ""},
        {"set", "abc", "dflt", "abc"},
        {"empty, default", "", "dflt", "dflt"},
        {"empty, no default", "", nullptr, ""},
        {"long, cut", long_value.c_str(), "dflt", nullptr},
    };
    for (const property_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each row keeps the "unset" rows true wherever they stand in the table.
        quillon_host::clear_properties();
        if (c.stored != nullptr) {
            quillon_host::set_property("test.key", c.stored);
        }
        char value[PROPERTY_VALUE_MAX];
        const int length = property_get("test.key", value, c.default_value);
        const std::string expected =
            c.expected != nullptr ? c.expected : long_value.substr(0, PROPERTY_VALUE_MAX - 1);
        EXPECT_EQ(value, expected);
        // The returned length counts the characters delivered, without the terminator: 4 when the
        // default "dflt" is used, 0 when there is neither a value nor a default.
        EXPECT_EQ(length, static_cast<int>(expected.size()));
    }
}

// The platform's call takes a va_list, which only a variadic function can make, hence this
// wrapper.
int log_through_vprint(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int result = __android_log_vprint(prio, tag, fmt, args);
    va_end(args);
    return result;
}

TEST(HostLog, EveryCallReachesTheSinkAtItsPriority) {
    qt::log_capture log;
    // The lone % at the end shows that this call hands its text on as it is; read as a format it
    // would be an incomplete conversion.
    EXPECT_EQ(__android_log_write(ANDROID_LOG_INFO, "T", "written 100%"), 1);
    EXPECT_GT(log_through_vprint(ANDROID_LOG_WARN, "T", "v%s %d", "print", 2), 0);
    // The buffer id leaves no mark in the captured line; only priority, tag and text are compared.
    EXPECT_EQ(__android_log_buf_write(LOG_ID_MAIN, ANDROID_LOG_VERBOSE, "B", "buffer"), 1);
    EXPECT_GT(__android_log_buf_print(LOG_ID_SYSTEM, ANDROID_LOG_ERROR, "B", "n=%d", 7), 0);
    const std::vector<std::string> expected = {"I/T: written 100%", "W/T: vprint 2", "V/B: buffer",
                                               "E/B: n=7"};
    EXPECT_EQ(log.lines(), expected);
}

// Each statement runs in a child process whose error output is matched, so the abort does not end
// the test program. With a null format the message is built from the condition text instead.
TEST(HostLogDeathTest, AssertWritesAtFatalPriorityThenAborts) {
    EXPECT_DEATH(__android_log_assert("x > 0", "T", "bad x %d", -1), "F/T: bad x -1");
    EXPECT_DEATH(__android_log_assert("x > 0", "T", nullptr), "F/T: Assertion failed: x > 0");
}

}  // namespace
