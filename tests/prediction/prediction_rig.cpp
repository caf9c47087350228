/*
 * Starts the library with a chosen touch density and searches captured log lines, where the exact
 * match and the reading of predicted values both build on one prefix search.
 */
#include "prediction/prediction_rig.h"

#include <cstdlib>

#include "quillon_host/touch_driver.h"

namespace pt {

void start_with_density(int32_t density) {
    int32_t fields[quillon_host::TOUCH_RECORD_FIELDS];
    for (int i = 0; i < quillon_host::TOUCH_RECORD_FIELDS; ++i) {
        fields[i] = quillon_host::default_touch_record[i];
    }
    fields[1] = density;
    qt::use_device(fields);
    qt::feed(qt::event(0, 0, EV_SYN, SYN_REPORT, 0));
}

strings traces(const strings& lines, const std::string& prefix) {
    return qt::traces_starting(lines, prefix);
}

bool has_trace(const strings& lines, const std::string& text) {
    for (const std::string& found : traces(lines, text)) {
        // A trace that goes on after `text` passes the prefix search but does not count.
        if (found == text) {
            return true;
        }
    }
    return false;
}

std::vector<int32_t> predicted_values(const strings& lines, int axis) {
    const std::string prefix = axis == 0 ? "-X:predic after:" : "-Y:predic after:";
    std::vector<int32_t> values;
    for (const std::string& text : traces(lines, prefix)) {
        const size_t at = text.find("value:");
        // The 6 skips "value:" itself; strtol stops at the first character after the number.
        values.push_back(static_cast<int32_t>(std::strtol(text.c_str() + at + 6, nullptr, 10)));
    }
    return values;
}

}  // namespace pt
