#include "forms/recording_form.h"

#include "forms/evemu.h"
#include "forms/getevent.h"
#include "forms/libinput_yaml.h"
#include "forms/logcat.h"

namespace replay {
namespace {

// In the order their first lines are tried; the last takes every line the
// others do not claim. logcat's "--------- beginning of main" comes before
// YAML's "---".
const form_entry forms[] = {
    {recording_form::logcat, logcat_opens, nullptr, &logcat_form},
    {recording_form::evemu, evemu_opens, &evemu_form, nullptr},
    {recording_form::libinput_yaml, libinput_yaml_opens, nullptr, &libinput_yaml_form},
    {recording_form::getevent, nullptr, &getevent_form, nullptr},
};

// A line that does not begin with a blank.
recording_form form_of_line(std::string_view line) {
    for (const form_entry& entry : forms) {
        if (entry.opens == nullptr) {
            // Other comments tell nothing yet.
            return line[0] == '#' ? recording_form::undecided : entry.form;
        }
        if (entry.opens(line)) {
            return entry.form;
        }
    }
    return recording_form::undecided;
}

}  // namespace

const form_entry& form_entry_of(recording_form form) {
    for (const form_entry& entry : forms) {
        if (entry.form == form) {
            return entry;
        }
    }
    return forms[sizeof forms / sizeof forms[0] - 1];
}

recording_form detect_form(std::string_view text, bool complete) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            if (!complete) {
                return recording_form::undecided;
            }
            end = text.size();
        }
        std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        const size_t first = first_non_blank(line);
        if (first == line.size()) {
            continue;
        }
        // An indented first line is not evemu nor a YAML document's top;
        // logcat's epoch and monotonic stamps are right-aligned.
        const recording_form form = first == 0           ? form_of_line(line)
                                    : line[first] == '#' ? recording_form::undecided
                                    : logcat_opens(line) ? recording_form::logcat
                                                         : recording_form::getevent;
        if (form != recording_form::undecided) {
            return form;
        }
    }
    return recording_form::undecided;
}

}  // namespace replay
