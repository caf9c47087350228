// With QUILLON_REAL_LIBLOG the library's messages go through the platform's
// liblog, which on a Linux host writes each to standard error as
// "TAG P MM-DD HH:MM:SS PID TID TEXT": the start-up report at error
// priority, the traces at debug priority, nothing through the stand-in.
// liblog drops messages below info priority unless told otherwise, as a
// device does for a tag without a log.tag property.
#include <android/log.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "quillon.h"
#include "quillon_host/touch_driver.h"

namespace {

void feed(int32_t ms, uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    quillon_set_event_time(e, ms / 1000, (ms % 1000) * 1000);
    e.type = type;
    e.code = code;
    e.value = value;
    touch_driver_event_filter(&e);
}

// Runs a traced touch with standard error going to a file; returns its lines.
std::vector<std::string> traced_touch_on_stderr() {
    char path[] = "/tmp/quillon-liblog-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);

    __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
    quillon_host::touch_set_record(quillon_host::default_touch_record);
    setQuillonLogEnable(1);
    feed(0, EV_KEY, BTN_TOUCH, 1);
    for (int32_t i = 0; i < 5; ++i) {
        feed(8 * i, EV_ABS, ABS_MT_POSITION_X, 100 + 10 * i);
        feed(8 * i, EV_SYN, SYN_REPORT, 0);
    }
    feed(40, EV_KEY, BTN_TOUCH, 0);

    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(fd);
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    unlink(path);
    return lines;
}

TEST(RealLiblog, MessagesComeOutThroughItAtTheirPriorities) {
    const std::vector<std::string> lines = traced_touch_on_stderr();
    const std::regex form(R"(^Quillon ([A-Z]) \d\d-\d\d \d\d:\d\d:\d\d +\d+ +\d+ (.*)$)");
    int errors = 0;
    int debugs = 0;
    bool started = false;
    bool traced_down = false;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, form)) << "not in liblog's form: " << line;
        const std::string priority = m[1];
        const std::string text = m[2];
        if (priority == "E") {
            ++errors;
            started = started || text.rfind(":init success version:Quillon-zephyr-v2, ", 0) == 0;
        } else {
            ASSERT_EQ(priority, "D") << line;
            ++debugs;
            traced_down = traced_down || text.find(" Down") != std::string::npos;
        }
    }
    // The start-up report and the message of setQuillonLogEnable.
    EXPECT_EQ(errors, 21);
    EXPECT_TRUE(started);
    EXPECT_GT(debugs, 5);
    EXPECT_TRUE(traced_down);
}

}  // namespace
