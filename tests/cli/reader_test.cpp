// The option reader on a small table: what it hands back in order, and
// each rule it applies the same for every command.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "cli/reader.h"

namespace {

enum id { flag_a, value_b, file_c, list_d, words_e, help };

const cli::option table[] = {
    {flag_a, "alpha", cli::takes::nothing, nullptr, "a flag"},
    {value_b, "beta", cli::takes::value, "N", "a value, once"},
    {file_c, "beta-file", cli::takes::value, "FILE", "a file, once, not empty", 0, "a file name"},
    {list_d, "delta", cli::takes::value, "X", "a value, any number of times", cli::repeatable},
    {words_e, "echo", cli::takes::words, "W...", "the words after it", cli::repeatable},
    cli::paragraph("no option"),
    {help, "help", cli::takes::nothing, nullptr, "this text", 0, nullptr, 'h'},
};

// What a reading gave: "option ID=VALUE", "operand WORD", and the words
// of echo lists as "word WORD"; the refusal last as "refused MESSAGE" or
// "unknown MESSAGE".
std::vector<std::string> read(std::vector<std::string> words) {
    words.insert(words.begin(), "tool");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    cli::reader reader(static_cast<int>(words.size()), argv.data(), table, std::size(table));
    std::vector<std::string> got;
    for (;;) {
        cli::item item;
        switch (reader.next(item)) {
            case cli::step::end: return got;
            case cli::step::refused:
                got.push_back((reader.unknown() ? "unknown " : "refused ") + reader.error());
                return got;
            case cli::step::operand: got.push_back(std::string("operand ") + item.value); break;
            case cli::step::option:
                got.push_back("option " + std::to_string(item.id) +
                              (item.value != nullptr ? std::string("=") + item.value : ""));
                // The echo list: words up to one starting with '-', which
                // the command reads itself ("-1" among them).
                if (item.id == words_e) {
                    while (reader.peek() != nullptr &&
                           (reader.peek()[0] != '-' || std::string(reader.peek()) == "-1")) {
                        got.push_back(std::string("word ") + reader.take());
                    }
                }
                break;
        }
    }
}

using lines = std::vector<std::string>;

TEST(Reader, OptionsAndOperandsInTheOrderWritten) {
    EXPECT_EQ(read({"x", "--alpha", "--beta", "-5", "y", "--beta-file=f", "--delta=", "--delta",
                    "--alpha"}),
              (lines{"operand x", "option 0", "option 1=-5", "operand y", "option 2=f",
                     "option 3=", "option 3=--alpha"}));
    // "-", an empty word and everything after "--" are operands.
    EXPECT_EQ(read({"-", "", "--", "--alpha", "-h", "--"}),
              (lines{"operand -", "operand ", "operand --alpha", "operand -h", "operand --"}));
    EXPECT_EQ(read({"-h", "--help", "--alpha", "--alpha"}),
              (lines{"option 5", "option 5", "option 0", "option 0"}));
    EXPECT_EQ(read({}), lines{});
}

TEST(Reader, WordsAfterAnOptionAreTheCommands) {
    EXPECT_EQ(read({"--echo", "a", "-1", "", "b", "--alpha", "c"}),
              (lines{"option 4", "word a", "word -1", "word ", "word b", "option 0", "operand c"}));
    // The list stops at "-" and "--"; the reader goes on after it.
    EXPECT_EQ(read({"--echo", "a", "-", "--echo", "--", "--alpha"}),
              (lines{"option 4", "word a", "operand -", "option 4", "operand --alpha"}));
    EXPECT_EQ(read({"--echo"}), (lines{"option 4"}));
}

TEST(Reader, RefusesWhatTheTableDoesNotHave) {
    const struct {
        std::vector<std::string> words;
        std::string last;
    } cases[] = {
        {{"--gamma"}, "unknown unknown option '--gamma'"},
        {{"--gamma=1"}, "unknown unknown option '--gamma=1'"},
        // No abbreviation, even one that names a single option.
        {{"--alp"}, "unknown unknown option '--alp'"},
        {{"--be", "1"}, "unknown unknown option '--be'"},
        {{"--beta-f", "x"}, "unknown unknown option '--beta-f'"},
        // A flag takes no value.
        {{"--alpha=1"}, "unknown unknown option '--alpha=1'"},
        {{"--help="}, "unknown unknown option '--help='"},
        // Letters only alone.
        {{"-x"}, "unknown unknown option '-x'"},
        {{"-hh"}, "unknown unknown option '-hh'"},
        {{"-help"}, "unknown unknown option '-help'"},
        {{"---alpha"}, "unknown unknown option '---alpha'"},
        // Even a missing value is no value of an abbreviation.
        {{"--bet"}, "unknown unknown option '--bet'"},
        {{std::string("--\x01") + std::string(50, 'z')},
         "unknown unknown option '--\\x01" + std::string(37, 'z') + "...'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const lines got = read(c.words);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.last);
    }
    // Reading stops at the refusal.
    EXPECT_EQ(read({"x", "--alpha", "--nope", "--alpha"}),
              (lines{"operand x", "option 0", "unknown unknown option '--nope'"}));
}

TEST(Reader, ValuesAreThereAndSingleOnesComeOnce) {
    const struct {
        std::vector<std::string> words;
        std::string last;
    } cases[] = {
        {{"--beta"}, "refused --beta needs a value"},
        {{"--alpha", "--beta-file"}, "refused --beta-file needs a value"},
        {{"--beta-file", ""}, "refused --beta-file needs a file name"},
        {{"--beta-file="}, "refused --beta-file needs a file name"},
        {{"--beta", "1", "--beta", "1"}, "refused --beta given twice"},
        {{"--beta=1", "--beta="}, "refused --beta given twice"},
        // An empty value is refused before a second one.
        {{"--beta-file", "a", "--beta-file", ""}, "refused --beta-file needs a file name"},
        {{"--beta-file", "a", "--beta-file", "b"}, "refused --beta-file given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        const lines got = read(c.words);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), c.last);
    }
    // Repeatable values, flags and word lists may come again.
    EXPECT_EQ(read({"--delta", "1", "--delta", "1", "--echo", "--echo"}),
              (lines{"option 3=1", "option 3=1", "option 4", "option 4"}));
}

// Each reader starts from its own command line's beginning, whatever the
// one before it left half read.
TEST(Reader, ASecondReaderStartsAfresh) {
    EXPECT_EQ(read({"--alpha", "--beta"}), (lines{"option 0", "refused --beta needs a value"}));
    EXPECT_EQ(read({"--beta", "1", "x", "--gamma"}),
              (lines{"option 1=1", "operand x", "unknown unknown option '--gamma'"}));
    EXPECT_EQ(read({"-h", "y"}), (lines{"option 5", "operand y"}));
}

}  // namespace
