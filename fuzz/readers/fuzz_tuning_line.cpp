// libFuzzer target of the "#!" tuning lines, each line of the input that
// the line forms take for one (its first character other than a blank is
// "#!"). Besides reading any such line safely, a call the reader accepts must never make
// setQuillonPara read past a list: every list holds at least what the call reads from it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tuning/tuning_rules.h"
#include "forms/line_form.h"
#include "forms/tuning_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        replay::tuning_call call;
        std::string error;
        const std::string_view line = text.substr(begin, end - begin);
        begin = end + 1;
        if (!replay::is_tuning_mark(line, replay::first_non_blank(line))) {
            continue;
        }
        if (!replay::parse_tuning_line(line, call, error)) {
            if (error.empty()) {
                std::fprintf(stderr, "a tuning line was refused without a reason\n");
                std::abort();
            }
        } else if (call.kind == replay::tuning_kind::para) {
            if ((call.velocity_null && !call.velocity.empty()) ||
                (call.weights_null && !call.weights.empty())) {
                std::fprintf(stderr, "a null list holds values\n");
                std::abort();
            }
            const para_request request = classify_para_request(
                !call.velocity_null, !call.weights_null, call.phase, call.point_count);
            if (request.kind == para_request_kind::copy &&
                (call.velocity.size() < request.thresholds ||
                 call.weights.size() < request.weights)) {
                std::fprintf(stderr,
                             "setQuillonPara would read %u thresholds and %u weights from lists "
                             "of %zu and %zu\n",
                             request.thresholds, request.weights, call.velocity.size(),
                             call.weights.size());
                std::abort();
            }
        }
    }
    return 0;
}
