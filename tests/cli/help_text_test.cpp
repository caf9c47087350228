// --help from a table of options: the lines each option's help takes.
#include <gtest/gtest.h>

#include <iterator>

#include "cli/option.h"

namespace {

TEST(HelpText, EachOptionAtTheColumn) {
    const cli::option table[] = {
        {0, "a", cli::takes::nothing, nullptr, "short name"},
        {1, "value", cli::takes::value, "FILE", "padded to the column\nand the next line too"},
        // One space when the name ends one short of the column, two past it.
        {2, "sixteen", cli::takes::value, "LETTERS", "one space"},
        {3, "seventeen", cli::takes::value, "LETTERS", "two spaces"},
        {4, "long", cli::takes::words, "X Y Z ...", "\nstarts below the name\nand goes on"},
        {5, "hidden", cli::takes::nothing, nullptr, nullptr},
        cli::paragraph("A paragraph as it is,\n  with its own indent."),
        {6, "help", cli::takes::nothing, nullptr, "last", 0, nullptr, 'h'},
    };
    EXPECT_EQ(cli::help_text(table, std::size(table), 20),
              "  --a               short name\n"
              "  --value FILE      padded to the column\n"
              "                    and the next line too\n"
              "  --sixteen LETTERS one space\n"
              "  --seventeen LETTERS  two spaces\n"
              "  --long X Y Z ...\n"
              "                    starts below the name\n"
              "                    and goes on\n"
              "A paragraph as it is,\n"
              "  with its own indent.\n"
              "  --help            last\n");
}

}  // namespace
