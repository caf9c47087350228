/*
 * Reads a whole JSON text into a tree of json_value, and offers small helpers to look values up by
 * key or dotted path, print a number and walk text by lines. parse_json clears the output and
 * hands it to a recursive descent parser, where value() picks a reader by the first character and
 * array() and object() call value() again for what they contain. These readers share one position
 * and one line count, which only move forward. The first failure stores its message and returns
 * false through every level, so parse_json can report it with the line reached.
 */
#include "panel/json_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace panel {

std::string json_number_text(double v) {
    // JSON has no way to write nan or an infinity.
    if (!std::isfinite(v)) {
        return "null";
    }
    // Ample room: a long result such as -1.23457e-308 takes 13 characters. 1234567 becomes
    // 1.23457e+06.
    char text[48];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

bool next_line(const std::string& text, size_t& at, std::string& line) {
    if (at >= text.size()) {
        return false;
    }
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
        end = text.size();
    }
    line = text.substr(at, end - at);
    // After a last line without a line feed this is one past the size, which the check at the top
    // takes as the end. "a\n" gives one line, not a second empty one.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// The pointer leads into this value's own map, so it is good only while that member exists.
const json_value* json_value::find(const std::string& key) const {
    if (type != kind::object) {
        return nullptr;
    }
    const auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

// Takes one name per turn and stops at the first that is absent. An empty path gives this value
// itself, and a key that contains a dot cannot be reached.
const json_value* json_value::at(std::string_view path) const {
    const json_value* here = this;
    while (here != nullptr && !path.empty()) {
        const size_t dot = path.find('.');
        here = here->find(std::string(path.substr(0, dot)));
        // Without the npos test, dot + 1 would wrap to 0 and the last name would be looked up
        // again inside its own value.
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return here;
}

namespace {

// Holds a view, not a copy: the text must outlive the parser.
class parser {
public:
    explicit parser(std::string_view text) : text_(text) {}

    bool document(json_value& out) {
        if (!value(out, 0)) {
            return false;
        }
        blanks();
        if (at_ < text_.size()) {
            return fail("text after the value");
        }
        return true;
    }

    int line() const { return line_; }
    const std::string& error() const { return error_; }

private:
    // Returns false so that a reader can fail in one statement.
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }

    void blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            if (text_[at_] == '\n') {
                ++line_;
            }
            ++at_;
        }
    }

    // Leaves the position alone on a mismatch, so the caller can try the next word.
    bool word(std::string_view w) {
        if (text_.substr(at_, w.size()) != w) {
            return false;
        }
        at_ += w.size();
        return true;
    }

    bool value(json_value& out, int depth) {
        // Bounds the recursion, and so the stack, on deeply nested input. The outermost value has
        // depth 0.
        if (depth > 32) {
            return fail("nested too deeply");
        }
        blanks();
        if (at_ >= text_.size()) {
            return fail("a value is missing");
        }
        const char c = text_[at_];
        if (c == '{') {
            return object(out, depth);
        }
        if (c == '[') {
            return array(out, depth);
        }
        if (c == '"') {
            out.type = json_value::kind::string;
            return string(out.text);
        }
        if (word("true") || word("false")) {
            out.type = json_value::kind::boolean;
            // c was read before word() moved the position, so it still tells true from false.
            out.flag = c == 't';
            return true;
        }
        if (word("null")) {
            out.type = json_value::kind::null;
            return true;
        }
        return number(out);
    }

    bool number(json_value& out) {
        size_t end = at_;
        while (end < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[end]) != std::string_view::npos) {
            ++end;
        }
        // strtod needs a terminated string, which a view does not promise.
        const std::string digits(text_.substr(at_, end - at_));
        char* stop = nullptr;
        out.number = digits.empty() ? 0 : std::strtod(digits.c_str(), &stop);
        // strtod stops at the first character it cannot use: "1-2" leaves stop at the '-', short
        // of the end, and is refused.
        if (digits.empty() || stop != digits.c_str() + digits.size()) {
            return fail("not a JSON value");
        }
        out.type = json_value::kind::number;
        at_ = end;
        return true;
    }

    bool string(std::string& out) {
        // Callers have already seen the quote here.
        ++at_;  // the opening quote
        out.clear();
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\n') {
                return fail("a line feed in a string");
            }
            if (c == '\\') {
                if (at_ >= text_.size()) {
                    // Leaves the loop, not a switch, so a text ending in a backslash is reported
                    // as a string that does not end.
                    break;
                }
                const char e = text_[at_++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'u':
                        // Only the names of the tools' own files: kept as written.
                        out += "\\u";
                        // Goes on with the while loop, past the append below; the digits after the
                        // u then follow as ordinary characters.
                        continue;
                    default: c = e; break;
                }
            }
            out += c;
        }
        if (at_ >= text_.size()) {
            return fail("a string does not end");
        }
        ++at_;
        return true;
    }

    bool array(json_value& out, int depth) {
        out.type = json_value::kind::array;
        ++at_;
        blanks();
        // The loop below demands a value, so an empty array is settled first. For the same reason
        // "[1,]" is refused.
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            out.items.emplace_back();
            // The reference stays good during the call, since deeper levels add only to their own
            // items.
            if (!value(out.items.back(), depth + 1)) {
                return false;
            }
            blanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool object(json_value& out, int depth) {
        out.type = json_value::kind::object;
        ++at_;
        blanks();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            blanks();
            if (at_ >= text_.size() || text_[at_] != '"') {
                return fail("expected a key in quotes");
            }
            std::string key;
            if (!string(key)) {
                return false;
            }
            blanks();
            if (at_ >= text_.size() || text_[at_] != ':') {
                return fail("expected ':' after the key \"" + key + "\"");
            }
            ++at_;
            json_value member;
            if (!value(member, depth + 1)) {
                return false;
            }
            // emplace keeps an existing member and reports false, which is how a repeated key is
            // noticed.
            if (!out.members.emplace(key, std::move(member)).second) {
                return fail("the key \"" + key + "\" given twice");
            }
            blanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    std::string_view text_;
    // Never beyond the size of the text.
    size_t at_ = 0;
    int line_ = 1;
    std::string error_;
};

}  // namespace

bool parse_json(std::string_view document, json_value& out, int& line, std::string& error) {
    parser p(document);
    // The readers append to items and members, so leftovers from an earlier parse would mix in.
    // After a failure, out may hold the part already read.
    out = json_value();
    if (!p.document(out)) {
        line = p.line();
        error = p.error();
        return false;
    }
    return true;
}

}  // namespace panel
