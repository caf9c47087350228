// getevent recordings of several devices: only the touch device reaches the
// library, the others' events are written through unchanged; several touch
// devices need --device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/run_tool.h"

namespace {

const std::string drag = std::string(QUILLON_TRACES) + "/monkeyhelper/tablet-single-drag.txt";
const std::string phone = std::string(QUILLON_TRACES) + "/monkeyhelper/phone-single-drag.txt";

std::vector<std::string> event_lines(const std::string& path) {
    std::vector<std::string> lines;
    for (const std::string& line : tt::split_lines(tt::read_file(path))) {
        if (!line.empty() && line[0] == '[') {
            lines.push_back(line);
        }
    }
    return lines;
}

// The drag on /dev/input/event2, with a keyboard on /dev/input/event1
// pressing its code 57 in the middle of the drag: lines of both devices
// as one getevent log of every device, with its device headers.
struct two_devices {
    std::string log;
    std::vector<bool> touch;  // per output line
};

two_devices drag_and_keyboard() {
    const std::vector<std::string> touch = event_lines(drag);
    two_devices d;
    d.log =
        "add device 1: /dev/input/event1\n  name:     \"gpio-keys\"\n"
        "add device 2: /dev/input/event2\n  name:     \"touch panel\"\n";
    for (size_t i = 0; i < touch.size(); ++i) {
        if (i == touch.size() / 2) {
            const std::string stamp = touch[i].substr(0, touch[i].find(']') + 1);
            for (const char* value : {"DOWN", "UP"}) {
                d.log += "/dev/input/event1: " + stamp + " EV_KEY       KEY_SPACE            " +
                         value + "\n";
                d.log +=
                    "/dev/input/event1: " + stamp + " EV_SYN       SYN_REPORT           00000000\n";
                d.touch.insert(d.touch.end(), {false, false});
            }
        }
        d.log += "/dev/input/event2: " + touch[i] + "\n";
        d.touch.push_back(true);
    }
    return d;
}

TEST(InputDevices, OnlyTheTouchDeviceReachesTheLibrary) {
    if (!tt::file_exists(drag)) {
        GTEST_SKIP() << "needs the shared recording " << drag << " (QUILLON_SHARED_DATA)";
    }
    tt::scratch dir;
    const two_devices d = drag_and_keyboard();
    const std::string both = dir.file("both.txt", d.log);
    const tt::tool_run alone = tt::run_replay({"--log", "/dev/null", drag});
    const tt::tool_run run = tt::run_replay({"--log", "/dev/null", both});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The touch lines come out as in a replay of the drag alone, the
    // keyboard's unchanged: its key 57 does not end the gesture.
    const std::vector<std::string> out = tt::split_lines(run.out);
    const std::vector<std::string> in = tt::split_lines(d.log);
    const std::vector<std::string> expected = tt::split_lines(alone.out);
    ASSERT_EQ(out.size(), d.touch.size());
    size_t t = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (d.touch[i]) {
            ASSERT_LT(t, expected.size());
            EXPECT_EQ(out[i], "/dev/input/event2: " + expected[t++]) << i;
        } else {
            EXPECT_EQ(out[i], in[4 + i]) << i;  // after the four header lines
        }
    }
    EXPECT_FALSE(run.out ==
                 d.log.substr(d.log.find("/dev/input/event2: [")));  // the library did work

    // --device picks the keyboard instead: the drag passes untouched.
    const tt::tool_run keys = tt::run_replay({"--log", "/dev/null", "--device", "gpio-keys", both});
    ASSERT_EQ(keys.status, 0) << keys.err;
    EXPECT_TRUE(keys.out == d.log.substr(d.log.find("/dev/input/event2: [")));

    // The workbench counts the other device's events apart.
    const tt::tool_run stats = tt::run_replay({"--stats", "--log", "/dev/null", both});
    ASSERT_EQ(stats.status, 0) << stats.err;
    bool counted = false;
    bool filtered = false;
    for (const std::string& line : tt::split_lines(stats.err)) {
        counted = counted || (line.rfind("  events of other devices", 0) == 0 &&
                              line.find(" 4 (passed unchanged)") != std::string::npos);
        filtered = filtered || (line.rfind("  strokes filtered", 0) == 0 &&
                                line.substr(line.size() - 6) == "1 of 1");
    }
    EXPECT_TRUE(counted && filtered) << stats.err;
}

TEST(InputDevices, SeveralTouchDevicesNeedAChoice) {
    if (!tt::file_exists(drag) || !tt::file_exists(phone)) {
        GTEST_SKIP() << "needs the shared recordings " << drag << " and " << phone
                     << " (QUILLON_SHARED_DATA)";
    }
    tt::scratch dir;
    std::string log;
    const std::vector<std::string> a = event_lines(drag);
    const std::vector<std::string> b = event_lines(phone);
    for (const std::string& line : a) {
        log += "/dev/input/event2: " + line + "\n";
    }
    for (const std::string& line : b) {
        log += "/dev/input/event5: " + line + "\n";
    }
    const std::string path = dir.file("two-panels.txt", log);
    const tt::tool_run refused = tt::run_replay({"--log", "/dev/null", path});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("several touch devices; choose one with --device"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("\n  2: /dev/input/event5, 170 events, touch"), std::string::npos)
        << refused.err;
    for (const char* choice : {"2", "/dev/input/event5"}) {
        const tt::tool_run picked =
            tt::run_replay({"--log", "/dev/null", "--device", choice, path});
        EXPECT_EQ(picked.status, 0) << picked.err;
        // The first panel's lines pass as they came.
        EXPECT_EQ(picked.out.substr(0, log.find("/dev/input/event5")),
                  log.substr(0, log.find("/dev/input/event5")));
    }
    EXPECT_EQ(tt::run_replay({"--device", "9", path}).status, 2);
}

// A libinput record of a keyboard and the touchscreen: the keyboard's
// events pass as they are, the touchscreen's as in a record of it alone; a
// record of two touchscreens needs --device.
TEST(InputDevices, LibinputRecordOfSeveralDevices) {
    tt::scratch dir;
    const std::string single =
        tt::read_file(std::string(QUILLON_TOOL_TEST_DATA) + "/touchscreen-swipe.yml");
    const size_t devices_at = single.find("devices:\n") + 9;
    const std::string keyboard =
        "- node: /dev/input/event3\n"
        "  evdev:\n"
        "    name: \"Keyboard\"\n"
        "  events:\n"
        "  - evdev:\n"
        "    - [  0,  50000,   1,  57,     1] # EV_KEY / KEY_SPACE 1\n"
        "    - [  0,  50000,   0,   0,     0]\n";
    const std::string both = single.substr(0, devices_at) + keyboard + single.substr(devices_at);
    const std::string path = dir.file("both.yml", both);
    const tt::tool_run alone =
        tt::run_replay({"--log", "/dev/null", dir.file("single.yml", single)});
    const tt::tool_run run = tt::run_replay({"--log", "/dev/null", "--stats", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, single.substr(0, devices_at) + keyboard + alone.out.substr(devices_at));
    EXPECT_NE(run.err.find("events of other devices"), std::string::npos) << run.err;

    // The touchscreen twice: refused with the list, then picked by number.
    const std::string touch_device = single.substr(devices_at);
    const std::string two = single.substr(0, devices_at) + touch_device + touch_device;
    const std::string two_path = dir.file("two.yml", two);
    const tt::tool_run refused = tt::run_replay({"--log", "/dev/null", two_path});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("several touch devices"), std::string::npos) << refused.err;
    const tt::tool_run second = tt::run_replay({"--log", "/dev/null", "--device", "2", two_path});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out,
              single.substr(0, devices_at) + touch_device + alone.out.substr(devices_at));
}

}  // namespace
