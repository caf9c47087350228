// A command's options, described once: the name, what it takes, the rules
// the reader applies to it and its lines of --help. Both commands read
// their command lines with cli::reader over such a table and print their
// --help from it.
#ifndef QUILLON_CLI_OPTION_H
#define QUILLON_CLI_OPTION_H

#include <cstddef>
#include <string>

namespace cli {

enum class takes {
    nothing,  // a flag
    value,    // "--name VALUE" or "--name=VALUE"
    words,    // a flag followed by words the command takes itself (reader::take)
};

// The rules beyond the kind.
enum rule : unsigned {
    // A second one is no error for the reader: a list (--prop), or an
    // option whose group refuses a second member itself.
    repeatable = 1u << 0,
};

struct option {
    int id;            // the command's own number for it; ignored for a paragraph
    const char* name;  // without the dashes; nullptr: a paragraph of --help only
    takes argument;
    const char* shown;  // what --help writes after the name ("FILE"), or nullptr
    // The help lines, '\n' between them, written beside the name and then
    // below it at the table's column; a text that starts with '\n' starts
    // below the name. nullptr: the option is not listed. A paragraph's
    // lines are written as they are.
    const char* help;
    unsigned rules = 0;
    // Not nullptr: an empty value is refused with "--NAME needs " this.
    const char* if_empty = nullptr;
    char letter = 0;  // a one-letter spelling ("-h"), alone in its word
};

// A paragraph between the options of --help.
constexpr option paragraph(const char* text) {
    return {0, nullptr, takes::nothing, nullptr, text};
}

// The options' part of --help: each option's lines in table order, its
// name and argument indented by two, its help at `column`.
std::string help_text(const option* table, size_t count, size_t column);

}  // namespace cli

#endif
