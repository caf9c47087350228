// Reads a command line over a table of options (cli/option.h), in the
// order it was written, with the same rules for every command:
//   - an option is written whole: "--name", "--name VALUE", "--name=VALUE",
//     or its letter alone ("-h"); no abbreviation, no cluster of letters;
//   - "-", an empty word and any word not starting with '-' are operands,
//     and so is every word after "--";
//   - an option with a value takes the next word whatever it is;
//   - an option that is not `repeatable` may be given once.
// It reads with getopt_long, whose state is the process's own: one reader
// at a time, each from the start of its command line.
#ifndef QUILLON_CLI_READER_H
#define QUILLON_CLI_READER_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "cli/option.h"

// getopt_long's description of a long option (<getopt.h>, included only
// where the reader is written).
struct option;

namespace cli {

enum class step {
    option,   // an option of the table: item::id, and item::value unless a flag
    operand,  // item::value is the word
    end,
    refused,  // reader::error() says why
};

struct item {
    int id = 0;
    const char* value = nullptr;
};

class reader {
public:
    reader(int argc, const char* const argv[], const option* table, size_t count);
    ~reader();
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;

    step next(item& got);

    // The word after the last one read, or nullptr at the end of the line;
    // take() reads it. For options that take::words.
    const char* peek() const;
    const char* take();

    // Why the last step was refused: a one-line message, and whether it
    // named an option the command does not have (or wrote one wrong).
    const std::string& error() const { return error_; }
    bool unknown() const { return unknown_; }

private:
    step refuse(const std::string& message, bool unknown);
    bool written_whole(const option& o, const char* word) const;

    int argc_;
    char* const* argv_;
    const option* table_;
    size_t count_;
    std::vector<struct ::option> long_options_;
    std::string letters_;
    std::vector<unsigned> seen_;  // per table row
    bool operands_only_ = false;  // after "--"
    std::string error_;
    bool unknown_ = false;
};

// A command line that cannot be used: a one-line message, and whether it
// names an option the command does not have (or one written wrong).
struct refusal {
    std::string message;
    bool unknown_option = false;
};

// Reads the rest of the command line: each option of the table to
// `option`, each operand to `operand`; false at the first refusal, the
// reader's or a handler's (which sets the message).
using option_handler = std::function<bool(const item& got, std::string& error)>;
using operand_handler = std::function<bool(const char* word, std::string& error)>;
bool read_all(reader& words, const option_handler& option, const operand_handler& operand,
              refusal& why);

}  // namespace cli

#endif
