// The panel's resolution from a recording's device description, and the
// warning when the device record's density disagrees with it.
#include "workbench/absinfo.h"

#include <gtest/gtest.h>

namespace {

// Reads units per millimetre from single lines of a recording's device description, then compares
// the density they give with the device record's. A line fills the axis it describes and leaves
// the other alone; one without a usable resolution is reported as not read.
TEST(Absinfo, ReadsEvemuAndLibinputLinesOfThePositionAxes) {
    struct line_case {
        const char* line;
        bool read;
        int x, y;
    };
    // The evemu lines give the axis in hexadecimal and the libinput ones in decimal, so 35 and 53
    // are both x.
    for (const line_case& c : {line_case{"A: 35 0 1599 0 0 11", true, 11, 0},
                               line_case{"A: 36 0 2559 0 0 12", true, 0, 12},
                               line_case{"A: 35 0 799 0 0 0", false, 0, 0},    // none given
                               line_case{"A: 35 0 4648 4 0", false, 0, 0},     // older: no field
                               line_case{"A: 30 0 2559 0 0 11", false, 0, 0},  // another axis
                               line_case{"      53: [0, 1079, 0, 0, 14]", true, 14, 0},
                               line_case{"      54: [0, 2339, 0, 0, 14] # y", true, 0, 14},
                               line_case{"      53: 14", false, 0, 0},
                               line_case{"E: 0.000001 0003 0035 0810", false, 0, 0}}) {
        // A fresh value for each line, so a rejected line must leave both axes at zero.
        workbench::panel_resolution r;
        EXPECT_EQ(workbench::read_absinfo_line(c.line, r), c.read) << c.line;
        EXPECT_EQ(r.x_per_mm, c.x) << c.line;
        EXPECT_EQ(r.y_per_mm, c.y) << c.line;
    }
}

TEST(Absinfo, WarnsBeyondATenthOff) {
    const workbench::panel_resolution r{11, 11};
    EXPECT_DOUBLE_EQ(workbench::pixels_per_cm(r), 110);
    EXPECT_EQ(workbench::density_warning(r, 146),
              "the recording gives the panel's resolution as 11 units/mm (110 px/cm); the device "
              "record's density of 146 px/cm differs from it by 33 %");
    EXPECT_EQ(workbench::density_warning(r, 120), "");  // 9 % off
    // Without a resolution there is nothing to compare, so no warning comes.
    EXPECT_EQ(workbench::density_warning({}, 146), "");
}

}  // namespace
