// On a build whose record is the kernel's, units including <linux/input.h>
// before and after quillon.h link with the library and reach it with the
// time stamp where the library reads it.
#include <gtest/gtest.h>

#include <cstring>

#include "support/library.h"
// After quillon.h, which defines the record.
#include "header/consumers.h"

static_assert(QUILLON_KERNEL_INPUT_EVENT, "this test runs where the record is the kernel's");

TEST(Header, BothIncludeOrdersReachTheLibraryWithTheTimeStamp) {
    using consumer = input_event (*)(int32_t, int32_t, int32_t);
    const struct {
        const char* name;
        consumer run;
    } units[] = {{"kernel header first", kernel_header_first},
                 {"library header first", library_header_first}};
    qt::start_library(true);
    for (const auto& unit : units) {
        SCOPED_TRACE(unit.name);
        qt::log_capture log;
        const input_event e = unit.run(5, 123, 421);
        EXPECT_EQ(e.value, 421);
        EXPECT_EQ(quillon_event_sec(e), 5);
        EXPECT_EQ(quillon_event_usec(e), 123);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back(),
                  "D/Quillon: -X: output:type:3, code:53, value:421, time:5.000123");
        // The record the exported symbol names: seconds then microseconds,
        // each 32 bits, in the first eight bytes.
        int32_t time[2];
        std::memcpy(time, &e, sizeof time);
        EXPECT_EQ(time[0], 5);
        EXPECT_EQ(time[1], 123);
    }
}
