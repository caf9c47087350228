// A small reader of JSON documents, for the panel models the tools write:
// objects, arrays, numbers, strings, true, false and null, with the line of
// the first thing it cannot read.
#ifndef QUILLON_PANEL_JSON_VALUE_H
#define QUILLON_PANEL_JSON_VALUE_H

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

struct json_value {
    enum class kind { null, boolean, number, string, array, object };
    kind type = kind::null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<json_value> items;
    std::map<std::string, json_value> members;

    // The member `key` of an object; nullptr when absent or not an object.
    const json_value* find(const std::string& key) const;
    // The member at a dotted path ("interval_ms.median"); nullptr when absent.
    const json_value* at(std::string_view path) const;
};

// A number as the models and figures write it: six significant digits,
// null when it is not finite.
std::string json_number_text(double v);

// The next line of `text` from `at` (moved past it), without its line feed
// or a carriage return before it; false at the end.
bool next_line(const std::string& text, size_t& at, std::string& line);

// False with `line` and `error` set when `document` is not one JSON value.
bool parse_json(std::string_view document, json_value& out, int& line, std::string& error);

}  // namespace panel

#endif
