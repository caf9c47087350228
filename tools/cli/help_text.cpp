/*
 * Builds the options' part of --help in one pass over the table. Rows without help are skipped,
 * rows without a name are copied as they are, and the others become a label with its help lines
 * aligned at one column.
 */
#include "cli/option.h"

#include <string_view>

namespace cli {

std::string help_text(const option* table, size_t count, size_t column) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const option& o = table[i];
        if (o.help == nullptr) {
            continue;
        }
        std::string_view help = o.help;
        if (o.name == nullptr) {
            text += help;
            text += '\n';
            continue;
        }
        std::string label = std::string("  --") + o.name;
        if (o.shown != nullptr) {
            label += ' ';
            label += o.shown;
        }
        text += label;
        if (!help.empty() && help.front() == '\n') {
            help.remove_prefix(1);
            text += '\n';
            text.append(column, ' ');
        } else if (label.size() < column) {
            // At column 20, "  --out FILE" has 12 characters and gets 8 spaces; a label of 20 or
            // more gets two, so its first help line starts past the column.
            text.append(column - label.size(), ' ');
        } else {
            text += "  ";
        }
        // Each further line is indented to the column.
        for (size_t newline = help.find('\n'); newline != std::string_view::npos;
             newline = help.find('\n')) {
            text += help.substr(0, newline + 1);
            text.append(column, ' ');
            help.remove_prefix(newline + 1);
        }
        text += help;
        text += '\n';
    }
    return text;
}

}  // namespace cli
