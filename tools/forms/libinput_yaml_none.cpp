// Builds without libfyaml (a cross build whose target has no libfyaml)
// refuse libinput record YAML with a message.
#include "forms/libinput_yaml.h"

namespace replay {

const document_form libinput_yaml_form = {
    "libinput record YAML cannot be read by this build (no libfyaml)", nullptr, nullptr, nullptr};

}  // namespace replay
