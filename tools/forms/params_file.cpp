/*
 * Reads the device record one byte at a time, gathering bytes into a token until white space or
 * the end of the file closes it, then storing the parsed number in the next field. Limits on file
 * size, token length and number count are checked while reading, so endless input stops early.
 * Fields are written as they are read, so after a failure the array may hold some new values.
 */
#include "forms/params_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "forms/numbers.h"

namespace replay {
namespace {

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A file closed on every way out.
struct open_file {
    // May be null when the open failed; the destructor then does nothing.
    std::FILE* file;
    bool keep_open = false;  // standard input
    ~open_file() {
        if (file != nullptr && !keep_open) {
            std::fclose(file);
        }
    }
};

}  // namespace

bool read_params_file(const std::string& file, int32_t fields[record_fields], std::string& error) {
    // "-" is standard input, which is not closed.
    const bool from_stdin = file == "-";
    const std::string path = from_stdin ? "<stdin>" : file;
    open_file in{from_stdin ? stdin : std::fopen(file.c_str(), "r")};
    if (from_stdin) {
        in.keep_open = true;
    }
    if (in.file == nullptr) {
        error = path + ": cannot open the params file: " + std::strerror(errno);
        return false;
    }
    std::string token;
    long line = 1;
    // Line on which the current or latest token began; it also places the message about too few
    // numbers, and stays 1 for an empty file.
    long token_line = 1;
    int count = 0;
    unsigned long size = 0;
    // A UTF-8 byte-order mark at the start is skipped, as in a recording.
    static constexpr unsigned char mark[] = {0xef, 0xbb, 0xbf};
    size_t marked = 0;
    for (;;) {
        const int c = std::fgetc(in.file);
        // size equals marked only while every byte so far belonged to the mark, so the same bytes
        // later in the file are not skipped.
        if (size == marked && marked < sizeof mark && c == mark[marked]) {
            ++marked;
            ++size;
            continue;
        }
        if (marked > 0 && marked < sizeof mark && size == marked) {
            // Only the mark's beginning: those bytes start a token.
            token.assign(reinterpret_cast<const char*>(mark), marked);
            // Ends mark matching for good. For a file starting 0xef '1', the token becomes those
            // two bytes and is later refused as not a decimal integer.
            marked = sizeof mark;
        }
        // The end of the file is not counted, so a file of exactly params_file_max_bytes is
        // accepted.
        if (c != EOF && ++size > params_file_max_bytes) {
            error = path + ":" + std::to_string(line) + ": longer than " +
                    std::to_string(params_file_max_bytes) + " bytes; a params file holds " +
                    std::to_string(record_fields) + " numbers";
            return false;
        }
        // The end of the file closes a token as white space does, so the last number needs no line
        // feed.
        if (c == EOF || is_space(c)) {
            if (!token.empty()) {
                const std::string where = path + ":" + std::to_string(token_line) + ": ";
                // Must come before the parse, which would otherwise write past the end of fields.
                if (count == record_fields) {
                    error = where + "more than " + std::to_string(record_fields) +
                            " numbers; the device record has " + std::to_string(record_fields);
                    return false;
                }
                switch (parse_int32(token, fields[count])) {
                    case number_status::ok: break;
                    case number_status::not_a_number:
                        error = where + quoted(token) + " is not a decimal integer";
                        return false;
                    case number_status::out_of_range:
                        error = where + quoted(token) + " is out of the 32-bit range";
                        return false;
                }
                ++count;
                token.clear();
            }
            if (c == '\n') {
                ++line;
            }
            if (c == EOF) {
                break;
            }
            continue;
        }
        if (token.empty()) {
            token_line = line;
        }
        // Checked before appending: 64 characters are accepted, the 65th is refused.
        if (token.size() == params_token_max_chars) {
            error = path + ":" + std::to_string(token_line) + ": a token longer than " +
                    std::to_string(params_token_max_chars) + " characters: " + quoted(token);
            return false;
        }
        token += static_cast<char>(c);
    }
    // fgetc returns EOF for a read error too, so this is asked before the count; otherwise a
    // failed read would be reported as too few numbers.
    if (std::ferror(in.file)) {
        error = path + ": cannot read the params file: " + std::strerror(errno);
        return false;
    }
    if (count < record_fields) {
        error = path + ":" + std::to_string(token_line) + ": " + std::to_string(count) +
                " numbers; the device record has " + std::to_string(record_fields);
        return false;
    }
    return true;
}

}  // namespace replay
