#include "cli/reader.h"

#include <getopt.h>

#include <cstring>

#include "forms/numbers.h"

namespace cli {

namespace {

// getopt_long gives each long option this plus its table row.
constexpr int row_code = 256;

}  // namespace

reader::reader(int argc, const char* const argv[], const option* table, size_t count)
    // getopt_long reads argv without changing it when operands are handed
    // back in order (the '-' of the letters below): it only takes no const.
    : argc_(argc),
      argv_(const_cast<char* const*>(argv)),
      table_(table),
      count_(count),
      seen_(count, 0) {
    // '-': operands in order, as code 1; ':': a missing value as ':'.
    letters_ = "-:";
    for (size_t i = 0; i < count; ++i) {
        const option& o = table[i];
        if (o.name == nullptr) {
            continue;
        }
        const int has_value = o.argument == takes::value ? required_argument : no_argument;
        long_options_.push_back({o.name, has_value, nullptr, row_code + static_cast<int>(i)});
        if (o.letter != 0) {
            letters_ += o.letter;
            if (o.argument == takes::value) {
                letters_ += ':';
            }
        }
    }
    long_options_.push_back({nullptr, 0, nullptr, 0});
    opterr = 0;
    optind = 0;  // glibc: start afresh, whatever an earlier reader left
}

reader::~reader() = default;

step reader::refuse(const std::string& message, bool unknown) {
    error_ = message;
    unknown_ = unknown;
    return step::refused;
}

// getopt_long takes a unique beginning of a name and a cluster of letters;
// the commands take neither.
bool reader::written_whole(const option& o, const char* word) const {
    if (word[0] == '-' && word[1] == '-') {
        const size_t length = std::strlen(o.name);
        return std::strncmp(word + 2, o.name, length) == 0 &&
               (word[2 + length] == '\0' || word[2 + length] == '=');
    }
    return word[0] == '-' && word[1] == o.letter && word[1] != '\0' && word[2] == '\0';
}

step reader::next(item& got) {
    got = item{};
    if (operands_only_) {
        if (optind >= argc_) {
            return step::end;
        }
        got.value = argv_[optind++];
        return step::operand;
    }
    const int at = optind > 0 ? optind : 1;
    const char* word = at < argc_ ? argv_[at] : nullptr;
    const int code = getopt_long(argc_, argv_, letters_.c_str(), long_options_.data(), nullptr);
    if (code == -1) {
        // The end, or "--" with the operands after it.
        operands_only_ = true;
        return next(got);
    }
    if (code == 1) {
        got.value = optarg;
        return step::operand;
    }
    // The row of the option, when getopt_long found one.
    int row = -1;
    const int found = code == '?' || code == ':' ? optopt : code;
    if (found >= row_code) {
        row = found - row_code;
    } else if (found > 0) {
        for (size_t i = 0; i < count_; ++i) {
            if (table_[i].name != nullptr && table_[i].letter == found) {
                row = static_cast<int>(i);
            }
        }
    }
    // A flag given a value ("--trace=1") is no option of the table either.
    if (row < 0 || code == '?' || !written_whole(table_[row], word)) {
        return refuse("unknown option " + replay::quoted(word), true);
    }
    const option& o = table_[row];
    const std::string name = std::string("--") + o.name;
    if (code == ':') {
        return refuse(name + " needs a value", false);
    }
    if (o.argument == takes::value && o.if_empty != nullptr && optarg[0] == '\0') {
        return refuse(name + " needs " + o.if_empty, false);
    }
    if (o.argument != takes::nothing && (o.rules & repeatable) == 0 && seen_[row] > 0) {
        return refuse(name + " given twice", false);
    }
    ++seen_[row];
    got.id = o.id;
    got.value = o.argument == takes::value ? optarg : nullptr;
    return step::option;
}

const char* reader::peek() const {
    return optind > 0 && optind < argc_ ? argv_[optind] : nullptr;
}

const char* reader::take() {
    const char* word = peek();
    if (word != nullptr) {
        ++optind;
    }
    return word;
}

bool read_all(reader& words, const option_handler& option, const operand_handler& operand,
              refusal& why) {
    for (;;) {
        item got;
        switch (words.next(got)) {
            case step::end: return true;
            case step::refused: why = {words.error(), words.unknown()}; return false;
            case step::operand:
                if (!operand(got.value, why.message)) return false;
                break;
            case step::option:
                if (!option(got, why.message)) return false;
                break;
        }
    }
}

}  // namespace cli
