// The device and platform options: each sets up the host stand-ins and the
// library as the same setup in this process does, and the tool's output and
// messages are those of that run.
#include <gtest/gtest.h>

#include <algorithm>

#include "quillon.h"
#include "quillon_host/properties.h"
#include "quillon_host/touch_driver.h"
#include "replay/run_tool.h"

namespace {

// One setup told twice: `args` for the tool's process and `setup` for the library in this one. The
// two must be kept in step, or the comparison fails although the tool is right.
struct device_case {
    const char* name;
    std::vector<std::string> args;  // "PARAMS" stands for the params file's path
    // Written to a file only when one of `args` holds "PARAMS"; otherwise it is unused and left
    // "".
    const char* params;             // its text, if any
    // Left empty for the case that changes nothing from the defaults.
    std::function<void()> setup;    // the same setup in this process
    const char* shown;              // a message that shows the option took effect
};

class ReplayDevice : public testing::TestWithParam<device_case> {};

// The tool's run and the library's run get the same events, and must match in their output values
// and in every message, in order.
TEST_P(ReplayDevice, SetsUpTheLibraryAsTheSameCallsDo) {
    const device_case& c = GetParam();
    tt::scratch dir;
    std::vector<std::string> args{"--trace", "--log", dir.path("log.txt")};
    // Taken by copy, because the placeholder is replaced in it and the case itself is const.
    for (std::string a : c.args) {
        const size_t mark = a.find("PARAMS");
        // Searched for anywhere in the argument, so both a separate "PARAMS" and "--params=PARAMS"
        // work. In the second the mark is at 9, and the 6 characters from there give way to the
        // path; the lower-case "params" does not match.
        if (mark != std::string::npos) {
            a.replace(mark, 6, dir.file("params.txt", c.params));
        }
        args.push_back(a);
    }
    const std::vector<tt::ev> events = tt::swipe(12, 25, 0);

    const tt::tool_run run = tt::run_replay(args, tt::labelled_lines(events));
    const tt::library_run library = tt::run_library(events, true, c.setup);
    EXPECT_EQ(run.status, 0) << run.err;
    // The messages go to the --log file, so anything on standard error is a complaint of the tool
    // itself.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(tt::output_values(run.out), library.values);
    const std::vector<std::string> log = tt::split_lines(tt::read_file(dir.path("log.txt")));
    EXPECT_EQ(log, library.log);
    // Equal logs alone would not do: if the setup had no effect on either side, the two would
    // still agree. This message shows that it did take effect.
    EXPECT_NE(std::find(log.begin(), log.end(), c.shown), log.end()) << c.shown;
}

// clang-format off
const int32_t dense_record[17] = {1, 200, 25, 25, 25, 25, 10, 10, 20, 60, 0, 10, 20, 70, 5, 20, 60};
// The first number is the enable status and the second the density, as the messages expected below
// show for `dense_record`: 1 and 200. The same 17 numbers stand as text in the ParamsFileDisabled
// case, so a change to one needs the same change in the other.
const int32_t disabled_record[17] = {0, 146, 10, 20, 30, 40, 10, 10, 20, 60, 0, 10, 20, 70, 10, 30, 40};
// clang-format on

INSTANTIATE_TEST_SUITE_P(
    Options, ReplayDevice,
    testing::Values(
        device_case{"DefaultRecord",
                    {},
                    "",
                    {},
                    "E/Quillon:  param: TOUCH_PIXEL_DENSITY:146, enable status:1"},
        device_case{"ParamsFile",
                    {"--params", "PARAMS"},
                    "1 200\n25 25 25 25\n\t10 10 20 60\r\n0 10 20 70\n5 20 60",
                    [] { quillon_host::touch_set_record(dense_record); },
                    "E/Quillon:  param: TOUCH_PIXEL_DENSITY:200, enable status:1"},
        // A byte-order mark before the numbers, as editors write one.
        device_case{"ParamsFileWithByteOrderMark",
                    {"--params", "PARAMS"},
                    "\xef\xbb\xbf"
                    "1 200\n25 25 25 25\n10 10 20 60\n0 10 20 70\n5 20 60\n",
                    [] { quillon_host::touch_set_record(dense_record); },
                    "E/Quillon:  param: TOUCH_PIXEL_DENSITY:200, enable status:1"},
        device_case{"ParamsFileDisabled",
                    {"--params", "PARAMS"},
                    "0 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n",
                    [] { quillon_host::touch_set_record(disabled_record); },
                    "E/Quillon: disable"},
        device_case{"NoDevice",
                    {"--no-device"},
                    "",
                    [] { quillon_host::touch_set_mode(quillon_host::touch_mode::absent); },
                    "E/Quillon: Couldn't open '/dev/touch' (No such file or directory)"},
        device_case{"IoctlError",
                    {"--ioctl-error"},
                    "",
                    [] { quillon_host::touch_set_mode(quillon_host::touch_mode::ioctl_error); },
                    "E/Quillon: ioctl error '/dev/touch' (Inappropriate ioctl for device)"},
        device_case{"PlatformProperties",
                    {"--prop", "ro.hardware=qh2284", "--prop", "sys.input.TouchZephyrLevel=3"},
                    "",
                    [] {
                        // Each --prop argument is one name and value joined by "=", matched here
                        // by one call. The expected message shows only the first property; the
                        // second is covered by the comparison of the whole runs.
                        quillon_host::set_property("ro.hardware", "qh2284");
                        quillon_host::set_property("sys.input.TouchZephyrLevel", "3");
                    },
                    "E/Quillon: plat:qh2284"},
        // The level is set after tracing is switched on, before the first event.
        device_case{"ZephyrLevel",
                    {"--zephyr-level", "1"},
                    "",
                    [] { setZephyrLevel(1); },
                    "E/Quillon: setZephyrLevel latency_custom: 30.000000, zephyr_enable:1, "
                    "level:1"},
        device_case{"NegativeZephyrLevelAndParams",
                    {"--zephyr-level=-1", "--params=PARAMS"},
                    "1 200 25 25 25 25 10 10 20 60 0 10 20 70 5 20 60",
                    [] {
                        // Two options, so two calls. This case also covers the "=" spelling of
                        // both options, with a negative level and the path placed inside the
                        // argument.
                        quillon_host::touch_set_record(dense_record);
                        setZephyrLevel(-1);
                    },
                    "E/Quillon: setZephyrLevel latency_custom: 10.000000, zephyr_enable:1, "
                    "level:-1"}),
    [](const testing::TestParamInfo<device_case>& info) { return std::string(info.param.name); });

// With no --trace, the missing device is used to provoke an error, so that there is one message to
// find in the log.
TEST(ReplayDevice, WithoutTraceOnlyErrorsAreWritten) {
    tt::scratch dir;
    const std::vector<tt::ev> events = tt::swipe(6, 25, 0);
    const tt::tool_run run =
        tt::run_replay({"--no-device", "--log", dir.path("log.txt")}, tt::labelled_lines(events));
    EXPECT_EQ(run.status, 0);
    // Without the device the events come out exactly as they went in, and the run still succeeds.
    EXPECT_EQ(run.out, tt::labelled_lines(events));
    // The whole file is compared, so one further message of any priority would fail the test.
    EXPECT_EQ(tt::read_file(dir.path("log.txt")),
              "E/Quillon: Couldn't open '/dev/touch' (No such file or directory)\n");
}

}  // namespace
