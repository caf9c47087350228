// Lines that call a tuning entry point at their place in a recording:
//   #! setQuillonLogEnable N
//   #! setZephyrLevel N
//   #! setQuillonPara PHASE POINTCOUNT VELOCITY WEIGHTS
// N, PHASE and POINTCOUNT are 32-bit decimal integers. VELOCITY and
// WEIGHTS are each `null` or a comma-separated list (thresholds as
// integers, weights as floats, nan, inf and -inf included), handed to the
// call as an array of exactly that length.
#ifndef QUILLON_REPLAY_TUNING_LINE_H
#define QUILLON_REPLAY_TUNING_LINE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

// platform_level is no call: a capture's start-up, the platform it ran on
// and the level the platform's property gave, which a replay of the
// capture sets up before its first event.
enum class tuning_kind { log_enable, zephyr_level, para, platform_level };

struct tuning_call {
    tuning_kind kind = tuning_kind::log_enable;
    int32_t number = 0;  // setQuillonLogEnable, setZephyrLevel
    // setQuillonPara
    int32_t phase = 0;
    int32_t point_count = 0;
    bool velocity_null = true;
    bool weights_null = true;
    std::vector<int32_t> velocity;
    std::vector<float> weights;
};

// False with a description of what is wrong. A setQuillonPara whose lists
// are shorter than what the call reads from them is refused here.
bool parse_tuning_line(std::string_view line, tuning_call& call, std::string& error);

}  // namespace replay

#endif
