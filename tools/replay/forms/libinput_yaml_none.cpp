// Builds without yaml-cpp (a cross build whose target has no yaml-cpp)
// refuse libinput record YAML with a message.
#include "libinput_yaml.h"

namespace replay {

const document_form libinput_yaml_form = {
    "libinput record YAML cannot be read by this build (no yaml-cpp)", nullptr};

}  // namespace replay
