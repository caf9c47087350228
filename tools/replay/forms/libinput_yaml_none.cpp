// Builds without yaml-cpp (a cross build whose target has no yaml-cpp)
// refuse libinput record YAML with a message.
#include "line_reader.h"
#include "replay.h"

namespace replay {

int replay_libinput_yaml(line_reader& reader, const char* input_name, std::FILE* output,
                         run_context& context) {
    (void)output;
    (void)context;
    return report_line_error(input_name, reader.line_number() + 1,
                             "libinput record YAML cannot be read by this build (no yaml-cpp)");
}

}  // namespace replay
