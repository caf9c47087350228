// The tool's logcat forms against the platform's own log formatter: every
// form with every set of modifiers, for messages of every priority, short
// and long tags, several ids and times, and texts with several lines,
// control bytes and bytes outside ASCII, spelt byte for byte alike.
#include <gtest/gtest.h>
#include <log/logprint.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "forms/logcat_format.h"

namespace {

// Every form meets every subset of the modifiers and every sample, so one more entry here adds 512
// sets of 10 lines.
const char* const forms[] = {"brief", "process", "tag",        "thread",
                             "raw",   "time",    "threadtime", "long"};
// Bit m of a set stands for entry m, and the words are applied in this order: set 5 on "brief" is
// "brief,color,nsec". Sets with both "usec" and "nsec" also compare how two precisions combine.
const char* const modifiers[] = {"color", "usec",  "nsec",      "printable", "year",
                                 "zone",  "epoch", "monotonic", "uid"};

struct sample {
    int64_t sec;
    int32_t nsec;
    int priority;
    int32_t uid, pid, tid;
    const char* tag;
    const char* text;
};

// The priorities are 0 to 9, once each, so values outside the usual letters are compared too. A
// fraction of 999999999 ns tells cutting from rounding, and 123456789012 s needs more than 32
// bits. The control-byte text is split after \x7f because a hex escape takes in each hex digit
// that follows, and the next letter is an f.
const sample samples[] = {
    {3521, 482103000, 3, 1000, 1234, 1290, "Quillon", "-X: output:type:3, code:53, value:539"},
    {0, 0, 6, 0, 1, 1, "Quillon", " param:filter.w_w[0]:10,20,30,40"},
    {1766620800, 999999999, 4, 10123, 23456, 123456, "InputReader", "Reconfiguring"},
    {123456789012LL, 5000, 5, 7, 7, 8, "T", "two\nlines\n\n"},
    {59, 1000000, 2, 0, 99999, 100000, "Quillon", "evaluate new_t_t=30.000000\n"},
    {86399, 123456789, 7, 1, 2, 3, "Q",
     "a\ab\bc\fd\ve\x7f"
     "f\\g\rh\x01i\tj \xc3\xa9"},
    {1, 0, 0, 0, 0, 0, "Quillon", ""},
    {2, 0, 1, 0, 0, 0, "Quillon", "unknown"},
    {3, 0, 8, 0, 0, 0, "Quillon", "silent"},
    {4, 0, 9, 0, 0, 0, "Quillon", "beyond"},
};

std::string platform_line(AndroidLogFormat* format, const sample& s) {
    AndroidLogEntry entry{};
    entry.tv_sec = static_cast<time_t>(s.sec);
    entry.tv_nsec = s.nsec;
    entry.priority = static_cast<android_LogPriority>(s.priority);
    entry.uid = s.uid;
    entry.pid = s.pid;
    entry.tid = s.tid;
    entry.tag = s.tag;
    entry.tagLen = std::string(s.tag).size();
    entry.message = s.text;
    entry.messageLen = std::string(s.text).size();
    char buffer[1024];
    size_t length = 0;
    // The formatter writes into the caller's buffer when the line fits and otherwise returns a
    // block from malloc. The text is copied out by length first, then the block is freed only if
    // it is not the stack buffer.
    char* line = android_log_formatLogLine(format, buffer, sizeof buffer, &entry, &length);
    std::string text(line, length);
    if (line != buffer) {
        std::free(line);
    }
    return text;
}

std::string tool_line(const replay::logcat_style& style, const sample& s) {
    replay::logcat_entry entry;
    entry.sec = s.sec;
    entry.nsec = s.nsec;
    entry.priority = s.priority;
    entry.uid = s.uid;
    entry.pid = s.pid;
    entry.tid = s.tid;
    entry.tag = s.tag;
    entry.text = s.text;
    std::string out;
    // The call appends, so `out` must start empty to hold this entry alone.
    replay::append_logcat_entry(style, entry, out);
    return out;
}

TEST(LogcatFormat, EveryFormAndModifierSetIsSpeltAsThePlatformFormatterDoes) {
    // The platform's formatter writes local time; the tool writes UTC.
    setenv("TZ", "UTC", 1);
    // localtime_r need not look at TZ again by itself, so the changed variable is put into effect
    // here, before the first line is formatted.
    tzset();
    const unsigned sets = 1u << (sizeof modifiers / sizeof modifiers[0]);
    int compared = 0;
    for (const char* form : forms) {
        for (unsigned set = 0; set < sets; ++set) {
            std::string words = form;
            // Modifiers add up in a format object, so each set needs a new one; a reused one would
            // carry over words that `words` does not name.
            AndroidLogFormat* format = android_log_format_new();
            android_log_setPrintFormat(format, android_log_formatFromString(form));
            for (unsigned m = 0; m < sizeof modifiers / sizeof modifiers[0]; ++m) {
                if ((set & (1u << m)) != 0) {
                    words += std::string(",") + modifiers[m];
                    android_log_setPrintFormat(format, android_log_formatFromString(modifiers[m]));
                }
            }
            replay::logcat_style style;
            std::string error;
            ASSERT_TRUE(replay::parse_logcat_style(words, style, error)) << words << ": " << error;
            for (const sample& s : samples) {
                const std::string expected = platform_line(format, s);
                const std::string written = tool_line(style, s);
                // Compared by hand rather than with ASSERT_EQ, because FAIL returns from the test
                // and the format has to be freed before that.
                if (written != expected) {
                    android_log_format_free(format);
                    FAIL() << "-v " << words << ", text '" << s.text
                           << "':\n  platform: " << expected << "  tool:     " << written;
                }
                ++compared;
            }
            android_log_format_free(format);
        }
    }
    // The full run is 8 forms * 512 sets * 10 samples = 40960 lines. Losing a single sample leaves
    // 36864 and fails here, so a shortened list cannot pass unnoticed.
    EXPECT_GT(compared, 40000);
}

TEST(LogcatFormat, UnknownWordsAreRefused) {
    replay::logcat_style style;
    std::string error;
    EXPECT_FALSE(replay::parse_logcat_style("threadtime,colour", style, error));
    EXPECT_NE(error.find("'colour' is no logcat form"), std::string::npos) << error;
    EXPECT_FALSE(replay::parse_logcat_style("", style, error));
    // A modifier may stand before the form, and of two forms the later one holds: "long" gives way
    // to "brief" while "usec" stays set.
    EXPECT_TRUE(replay::parse_logcat_style("usec,long,brief", style, error));
    EXPECT_EQ(style.base, replay::logcat_style::form::brief);
    EXPECT_TRUE(style.usec);
}

}  // namespace
