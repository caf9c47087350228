// Reading event lines and writing them back: the fields each form yields,
// and the output line that differs from the input in the value alone.
#include <gtest/gtest.h>

#include <climits>

#include "forms/getevent.h"

namespace {

// One input line with the fields it must yield. The sign of `value` comes from reading the hex
// digits as 32 bits: ffffffff is expected as -1 and 80000000 as INT32_MIN.
struct parse_case {
    const char* line;
    int32_t sec, usec;
    uint16_t type, code;
    int32_t value;
    // The value exactly as it stands in the line, so that the offsets can be checked as well as
    // the number.
    const char* value_token;
    // True where the value is written as a name, such as DOWN or MT_TOOL_PEN, and false where it
    // is hex digits.
    bool word;
};

TEST(EventLine, EachFormYieldsItsFields) {
    // The rows mix names and hex digits for type and code, put the device path before or after the
    // stamp, and end in blanks or a carriage return. The fraction of a stamp is a decimal
    // fraction, not a count: 12.5 is 500000 microseconds.
    const parse_case cases[] = {
        {"[   52032.679748] EV_ABS       ABS_MT_POSITION_X    000001a9            ", 52032, 679748,
         3, 53, 0x1a9, "000001a9", false},
        {"[    1411.748217] EV_SYN       SYN_MT_REPORT        00000000            \r", 1411, 748217,
         0, 2, 0, "00000000", false},
        {"[  212935.305630] EV_KEY       BTN_TOUCH            DOWN                \r", 212935,
         305630, 1, 330, 1, "DOWN", true},
        {"[       3.000001] EV_KEY BTN_TOUCH UP", 3, 1, 1, 330, 0, "UP", true},
        {"[   12.500000] /dev/input/event2: 0003 0039 ffffffff", 12, 500000, 3, 57, -1, "ffffffff",
         false},
        {"/dev/input/event2: [   12.5] 0003 0036 80000000", 12, 500000, 3, 54, INT32_MIN,
         "80000000", false},
        {"[   1.000000] EV_ABS 002f 00000001", 1, 0, 3, 0x2f, 1, "00000001", false},
        {"\t[2147483647.999999]\t0001\t014a\t7fffffff\t", INT32_MAX, 999999, 1, 330, INT32_MAX,
         "7fffffff", false},
        {"[ 5.000000] EV_ABS ABS_MT_TOOL_TYPE MT_TOOL_PEN", 5, 0, 3, 0x37, 1, "MT_TOOL_PEN", true},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.line);
        replay::event_line e;
        std::string error;
        // A refused line ends the test here, since the fields checked below would mean nothing.
        ASSERT_TRUE(replay::parse_event_line(c.line, e, error)) << error;
        EXPECT_EQ(e.sec, c.sec);
        EXPECT_EQ(e.usec, c.usec);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.value, c.value);
        // Offsets count from the start of the line, padding and device path included. In the
        // MT_TOOL_PEN row the value starts at offset 36 and is 11 bytes long.
        EXPECT_EQ(std::string(c.line).substr(e.value_offset, e.value_length), c.value_token);
        EXPECT_EQ(e.value_is_word, c.word);
    }
}

// The reader remembers the text between the time stamp and the value of
// the lines it read; a line that shares that text but differs anywhere
// else must read as it would alone, error and all.
struct remembered_case {
    const char* line;
    const char* error;  // part of the message; null: the line is read
    // Rows that expect an error leave these and the fields below at zero; the loop moves on before
    // comparing them.
    int32_t sec, usec;
    uint16_t code;
    int32_t value;
    const char* value_token;
};

TEST(EventLine, LinesLikeARememberedOneReadAsAlone) {
    // The line read before every case. The cases repeat its middle or change it slightly, so a
    // match that is too loose would give a wrong code or value, or miss an error.
    const char* const first = "[    1000.000000] EV_ABS       ABS_MT_POSITION_X    0000023a";
    // clang-format off
    const remembered_case cases[] = {
        {"[    1000.008000] EV_ABS       ABS_MT_POSITION_X    00000243", nullptr, 1000, 8000,
         53, 0x243, "00000243"},
        {"[ 999999999.999999] EV_ABS       ABS_MT_POSITION_X    FFFFFFFE \t\r", nullptr,
         999999999, 999999, 53, -2, "FFFFFFFE"},
        {"[    1000.00800] EV_ABS       ABS_MT_POSITION_X    00000243", nullptr, 1000, 8000, 53,
         0x243, "00000243"},
        {"[    1000.000000] EV_ABS       ABS_MT_POSITION_X    000000243", nullptr, 1000, 0, 53,
         0x243, "000000243"},
        {"[    1000.000000] EV_ABS       ABS_MT_POSITION_Y    00000243", nullptr, 1000, 0, 54,
         0x243, "00000243"},
        {"[    1000.000000] EV_ABS       ABS_MT_POSITION_X    0000023", "truncated value", 0, 0, 0, 0, ""},
        {"[    1000.000000] EV_ABS       ABS_MT_POSITION_X    100000243", "more than 32 bits", 0, 0, 0, 0, ""},
        {"[    1000.000000] EV_ABS       ABS_MT_POSITION_X    00000243 x", "unexpected text", 0, 0, 0, 0, ""},
        {"[    1000.000000] EV_ABS       ABS_MT_POSITION_X    00000243x", "bad hex value", 0, 0, 0, 0, ""},
        {"[    1000.000000] EV_ABS       ABS_MT_POSITION_X    0000g243", "bad hex value", 0, 0, 0, 0, ""},
        {"[    1000.000000] EV_ABS       ABS_MT_POSITION_X    DOWN    ", "unknown value", 0, 0, 0, 0, ""},
        {"[2147483648.000000] EV_ABS       ABS_MT_POSITION_X    00000243", "beyond 32-bit", 0, 0, 0, 0, ""},
        {"[    1000.0000000] EV_ABS       ABS_MT_POSITION_X    00000243", "bad time stamp", 0, 0, 0, 0, ""},
    };
    // clang-format on
    for (const remembered_case& c : cases) {
        SCOPED_TRACE(c.line);
        replay::event_line e;
        std::string error;
        // Read again for each case and not once before the loop, so that every case directly
        // follows this line, even after the row with ABS_MT_POSITION_Y. The second reading meets
        // its own text already remembered.
        ASSERT_TRUE(replay::parse_event_line(first, e, error)) << error;
        ASSERT_TRUE(replay::parse_event_line(first, e, error)) << error;
        const std::string line = c.line;
        // Only part of the message is compared, and `e` is not looked at after a failure.
        if (c.error != nullptr) {
            EXPECT_FALSE(replay::parse_event_line(line, e, error));
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(replay::parse_event_line(line, e, error)) << error;
        EXPECT_EQ(e.sec, c.sec);
        EXPECT_EQ(e.usec, c.usec);
        // Every row that can be read is an EV_ABS line, so the type needs no column.
        EXPECT_EQ(e.type, 3);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(line.substr(e.value_offset, e.value_length), c.value_token);
        EXPECT_FALSE(e.value_is_word);
        // None of these lines names a device, so the span must be empty.
        EXPECT_EQ(e.device_length, 0u);
    }
    // A device path after the stamp is remembered with the middle.
    const std::string with_device =
        "[    1000.000000] /dev/input/event2: EV_ABS ABS_MT_POSITION_X 0000023a";
    replay::event_line e;
    std::string error;
    // The first pass meets the path as new text and the second as remembered text; the path must
    // be found at the same place both times.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(replay::parse_event_line(with_device, e, error)) << error;
        EXPECT_EQ(with_device.substr(e.device_offset, e.device_length), "/dev/input/event2");
        EXPECT_EQ(e.value, 0x23a);
    }
}

// Leading blanks do not hide a comment, and a lone carriage return still counts as blank. What
// sets a tuning line apart is the `!` right after the `#`: a setting's name after a plain `#` is
// only a comment.
TEST(EventLine, KindsOfLines) {
    using replay::line_kind;
    EXPECT_EQ(replay::classify_line(""), line_kind::blank);
    EXPECT_EQ(replay::classify_line(" \t\r"), line_kind::blank);
    EXPECT_EQ(replay::classify_line("# setQuillonLogEnable 1"), line_kind::comment);
    EXPECT_EQ(replay::classify_line("  #comment"), line_kind::comment);
    EXPECT_EQ(replay::classify_line("#! setZephyrLevel 1"), line_kind::tuning);
    EXPECT_EQ(replay::classify_line("[ 1.000000] 0000 0000 00000000"), line_kind::event);
}

struct format_case {
    const char* line;
    int32_t new_value;
    const char* expected;
    // True when the result has the length of the input, an unchanged value included. DOWN to UP
    // shrinks the line and DOWN to 00000007 grows it, so both are refused.
    bool in_place;  // written over a copy of the line, too
};

// format_output_in_place writes what format_output writes, or leaves the
// copy alone.
TEST(OutputLine, OnlyAChangedValueIsRewritten) {
    // An unchanged value keeps its own spelling, capitals and extra zeros included: 0000000001A9
    // stays as it is for 0x1a9, but becomes the eight digits 80000000 for INT32_MIN. Digits stay
    // digits, so BTN_TOUCH given as 014a gets 00000000 and not UP.
    const format_case cases[] = {
        // Padding, trailing blanks and the carriage return stay.
        {"[   52032.679748] EV_ABS       ABS_MT_POSITION_X    000001a9            \r", 0x1ab,
         "[   52032.679748] EV_ABS       ABS_MT_POSITION_X    000001ab            \r", true},
        {"[   12.500000] /dev/input/event2: 0003 0035 000001a9", -2,
         "[   12.500000] /dev/input/event2: 0003 0035 fffffffe", true},
        {"/dev/input/event2: [ 1.000000]\t0003\t0036\t0000000001A9 ", 0x1a9,
         "/dev/input/event2: [ 1.000000]\t0003\t0036\t0000000001A9 ", true},
        {"[ 1.000000] 0003 0036 0000000001A9 ", INT32_MIN, "[ 1.000000] 0003 0036 80000000 ",
         false},
        {"[ 1.000000] 0003 0036 000001A9 ", 0x1a9, "[ 1.000000] 0003 0036 000001A9 ", true},
        // A value word gives way to the new value's word, or to hex digits; the
        // blanks after it stay as they were.
        {"[ 1.000000] EV_KEY       BTN_TOUCH            DOWN                ", 0,
         "[ 1.000000] EV_KEY       BTN_TOUCH            UP                ", false},
        {"[ 1.000000] EV_KEY       BTN_TOUCH            DOWN                ", 7,
         "[ 1.000000] EV_KEY       BTN_TOUCH            00000007                ", false},
        {"[ 1.000000] 0001 014a 00000001", 0, "[ 1.000000] 0001 014a 00000000", true},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.line);
        replay::event_line e;
        std::string error;
        ASSERT_TRUE(replay::parse_event_line(c.line, e, error)) << error;
        std::string out;
        replay::format_output(c.line, e, c.new_value, out);
        EXPECT_EQ(out, c.expected);
        std::string copy = c.line;
        // The call gets a bare pointer without a length, so it can only overwrite bytes the line
        // already has. The offsets in `e` came from `c.line` and fit the copy because the bytes
        // are the same.
        EXPECT_EQ(replay::format_output_in_place(&copy[0], e, c.new_value), c.in_place);
        // After a refusal the copy must still equal the input, with no half-written value, so that
        // a caller can fall back on format_output.
        EXPECT_EQ(copy, c.in_place ? c.expected : c.line);
    }
}

}  // namespace
