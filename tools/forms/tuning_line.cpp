/*
 * Parses one "#!" line into a tuning_call: the text after the mark is split at blanks, the first
 * token picks the call and the rest are read as its arguments. The helpers return false with the
 * message already in error, so the checks are chained with && and || and the first failure is the
 * one reported. For setQuillonPara the list lengths are then compared with what the request would
 * read. After a failure the call may be partly filled in.
 */
#include "forms/tuning_line.h"

#include "forms/numbers.h"
#include "tuning/tuning_rules.h"

namespace replay {
namespace {

// Carriage return counts as a blank, so a line ending in CR LF does not leave a stray byte on its
// last argument.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The tokens are views into text and stay valid only as long as its storage does. Runs of blanks
// produce no empty tokens, so an empty or blank text gives an empty vector.
std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        const size_t begin = i;
        while (i < text.size() && !is_blank(text[i])) {
            ++i;
        }
        // False only when trailing blanks were skipped up to the end of the text.
        if (i > begin) {
            tokens.push_back(text.substr(begin, i - begin));
        }
    }
    return tokens;
}

// what is the argument's name as the message shows it. read_float has the same parameter order, so
// read_list can take either as its element reader.
bool read_int(std::string_view token, const char* what, int32_t& value, std::string& error) {
    switch (parse_int32(token, value)) {
        case number_status::ok: return true;
        case number_status::not_a_number:
            error = std::string(what) + " " + quoted(token) + " is not a decimal integer";
            return false;
        case number_status::out_of_range:
            error = std::string(what) + " " + quoted(token) + " is out of the 32-bit range";
            return false;
    }
    return false;
}

bool read_float(std::string_view token, const char* what, float& value, std::string& error) {
    switch (parse_float(token, value)) {
        case number_status::ok: return true;
        case number_status::not_a_number:
            error = std::string(what) + " " + quoted(token) + " is not a number";
            return false;
        case number_status::out_of_range:
            error = std::string(what) + " " + quoted(token) + " is out of the float range";
            return false;
    }
    return false;
}

// `null`, or numbers separated by single commas.
template <typename T, typename Read>
bool read_list(std::string_view token, const char* what, bool& is_null, std::vector<T>& values,
               Read read, std::string& error) {
    // Cleared first, so nothing from an earlier call survives, even for null. A list that is not
    // null ends with at least one value, because an empty element is an error.
    values.clear();
    is_null = token == "null";
    if (is_null) {
        return true;
    }
    size_t begin = 0;
    for (;;) {
        const size_t comma = token.find(',', begin);
        const std::string_view item = token.substr(
            begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        // Catches "1,,2", ",1" and "1,". In the last, begin equals the token's size after the
        // comma, where substr is still allowed and gives an empty view.
        if (item.empty()) {
            error = std::string(what) + " list " + quoted(token) +
                    " has an empty element (write null or numbers separated by commas)";
            return false;
        }
        T value{};
        if (!read(item, what, value, error)) {
            return false;
        }
        values.push_back(value);
        if (comma == std::string_view::npos) {
            return true;
        }
        begin = comma + 1;
    }
}

// count leaves out the call's name, which is tokens[0]; hence the + 1. A list written with a
// blank, as in "1, 2", is two tokens and ends here as too many arguments.
bool expect_arguments(const std::vector<std::string_view>& tokens, size_t count, const char* usage,
                      std::string& error) {
    if (tokens.size() == count + 1) {
        return true;
    }
    error = std::string(tokens.size() < count + 1 ? "too few" : "too many") +
            " arguments: expected #! " + usage;
    return false;
}

}  // namespace

// The line must contain "#!"; whatever stands before its first occurrence is ignored.
bool parse_tuning_line(std::string_view line, tuning_call& call, std::string& error) {
    const size_t mark = line.find("#!");
    const std::vector<std::string_view> tokens = split_blanks(line.substr(mark + 2));
    if (tokens.empty()) {
        error =
            "'#!' without a tuning call (setQuillonLogEnable, setZephyrLevel or "
            "setQuillonPara)";
        return false;
    }
    const std::string_view name = tokens[0];
    if (name == "setQuillonLogEnable" || name == "setZephyrLevel") {
        call.kind = name == "setZephyrLevel" ? tuning_kind::zephyr_level : tuning_kind::log_enable;
        const std::string usage = std::string(name) + " N";
        // The count is checked first, and && keeps tokens[1] from being read when it is missing.
        return expect_arguments(tokens, 1, usage.c_str(), error) &&
               read_int(tokens[1], "N", call.number, error);
    }
    if (name != "setQuillonPara") {
        error = "unknown tuning call " + quoted(name) +
                " (setQuillonLogEnable, setZephyrLevel or setQuillonPara)";
        return false;
    }

    call.kind = tuning_kind::para;
    // The order matters: the count guards the indexing that follows, and then arguments are read
    // left to right, so the leftmost bad one is reported.
    if (!expect_arguments(tokens, 4, "setQuillonPara PHASE POINTCOUNT VELOCITY WEIGHTS", error) ||
        !read_int(tokens[1], "PHASE", call.phase, error) ||
        !read_int(tokens[2], "POINTCOUNT", call.point_count, error) ||
        !read_list(tokens[3], "VELOCITY", call.velocity_null, call.velocity, read_int, error) ||
        !read_list(tokens[4], "WEIGHTS", call.weights_null, call.weights, read_float, error)) {
        return false;
    }

    // The call reads its arrays without knowing their length: a list
    // shorter than what it reads would be read past its end. How much a
    // request reads is the library's own rule (classify_para_request); only
    // a copy request reads the lists at all.
    const para_request request = classify_para_request(!call.velocity_null, !call.weights_null,
                                                       call.phase, call.point_count);
    // For any request but a copy the needed lengths are zero, so lists of any length pass.
    const bool copies = request.kind == para_request_kind::copy;
    const uint32_t thresholds = copies ? request.thresholds : 0;
    const uint32_t weights = copies ? request.weights : 0;
    // Only too short a list is refused; extra values are kept. If a request reads 3 thresholds,
    // "10,20" fails because 3 > 2, while "10,20,30,40" passes.
    if (thresholds > call.velocity.size()) {
        error = "setQuillonPara " + std::to_string(call.phase) + " " +
                std::to_string(call.point_count) + " reads " + std::to_string(thresholds) +
                " thresholds, VELOCITY gives " + std::to_string(call.velocity.size());
        return false;
    }
    if (weights > call.weights.size()) {
        error = "setQuillonPara " + std::to_string(call.phase) + " " +
                std::to_string(call.point_count) + " reads " + std::to_string(weights) +
                " weights, WEIGHTS gives " + std::to_string(call.weights.size());
        return false;
    }
    return true;
}

}  // namespace replay
