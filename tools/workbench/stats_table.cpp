/*
 * Builds the table of figures and lays it out as plain text. Each figure family appends its rows
 * first; the numeric values of the compared rows then give the differences and the better run, and
 * last the cells of runs without a filtered stroke are replaced by the reason. The layout step
 * only reads the finished table.
 */
#include "workbench/stats_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "workbench/figure_table.h"

namespace workbench {
namespace {

// The differences from the first run and the better run of each compared row.
void mark_better(stats_table& table) {
    for (stats_row& row : table.rows) {
        if (row.better == better_when::not_compared || row.values.size() < 2) {
            continue;
        }
        // For smaller_size the distance from zero decides: -0.5 beats 2 and -3. The differences
        // below keep their signs.
        const auto score = [&](size_t i) {
            return row.better == better_when::smaller_size ? std::fabs(row.values[i])
                                                           : row.values[i];
        };
        // Starts at the second run, so differences[i - 1] belongs to run i; the empty text keeps
        // that place when a value is undefined.
        for (size_t i = 1; i < row.values.size(); ++i) {
            const bool both = row.defined[0] && row.defined[i];
            const double d = row.values[i] - row.values[0];
            row.differences.push_back(both ? (d > 0 ? "+" : "") + fixed(d, 2) : "");
        }
        // The best, when it is strictly better than every other defined value.
        int best = -1;
        bool tie = false;
        for (size_t i = 0; i < row.values.size(); ++i) {
            if (!row.defined[i]) {
                continue;
            }
            // Values within 1e-9 count as equal. A clearly better value clears an earlier tie: 3,
            // 3, 2 makes the third run best, while 3, 3 leaves none.
            if (best < 0 || score(i) < score(static_cast<size_t>(best)) - 1e-9) {
                best = static_cast<int>(i);
                tie = false;
            } else if (std::fabs(score(i) - score(static_cast<size_t>(best))) <= 1e-9) {
                tie = true;
            }
        }
        size_t defined = 0;
        for (const bool d : row.defined) {
            defined += d ? 1 : 0;
        }
        // A single defined value has no rival, so it is not marked as best.
        row.best = tie || defined < 2 ? -1 : best;
    }
}

}  // namespace

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s(text);
    // Rounding can leave a sign on nothing: -0.004 with two decimals prints as "-0.00" and becomes
    // "0.00", while "-0.01" keeps its sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) {
        s.erase(0, 1);
    }
    return s;
}

stats_table make_stats_table(const std::vector<labelled_figures>& runs) {
    stats_table table;
    for (const labelled_figures& r : runs) {
        table.columns.push_back(r.label);
    }
    stats_rows rows(table, runs);
    // The largest size_t means that no family of the strokes has come yet. If none comes, the loop
    // over the rows below does not run; rows before this index keep their cells.
    size_t figures_from = static_cast<size_t>(-1);
    for (const figure_family* family : figure_families()) {
        if (family->of_the_strokes && figures_from == static_cast<size_t>(-1)) {
            figures_from = table.rows.size();
        }
        family->rows(rows);
    }

    mark_better(table);

    // A run the library followed on no stroke has no figure of its own:
    // say why instead of a bare "-" or "off".
    for (size_t c = 0; c < runs.size(); ++c) {
        const engagement_figures& e = runs[c].figures->engagement;
        if (e.strokes == 0 || e.filtered > 0) {
            continue;
        }
        const std::string why = "- (" + left_alone_reason(e) + ")";
        for (size_t i = figures_from; i < table.rows.size(); ++i) {
            stats_row& row = table.rows[i];
            // The rfind from position 0 is a test for a prefix, so "not measured: no stop" is
            // replaced as well.
            if (!row.section && c < row.cells.size() &&
                (row.cells[c] == undefined_cell || row.cells[c] == "off" ||
                 row.cells[c].rfind("not measured", 0) == 0)) {
                row.cells[c] = why;
            }
        }
    }
    return table;
}

std::string format_stats_text(const stats_table& table) {
    size_t label_width = 0;
    for (const stats_row& row : table.rows) {
        if (!row.section) {
            // The 2 is the indentation that each figure's label gets when its line is written.
            label_width = std::max(label_width, row.label.size() + 2);
        }
    }
    std::vector<size_t> widths;
    for (size_t c = 0; c < table.columns.size(); ++c) {
        size_t w = table.columns[c].size();
        for (const stats_row& row : table.rows) {
            if (c < row.cells.size()) {
                w = std::max(w, row.cells[c].size());
            }
        }
        widths.push_back(w);
    }
    const auto line = [&](const std::string& label, const std::vector<std::string>& cells) {
        std::string out = label;
        // The min keeps the unsigned difference from wrapping when a text is wider than its
        // column.
        out.append(label_width - std::min(label_width, label.size()), ' ');
        for (size_t c = 0; c < cells.size(); ++c) {
            out += "  ";
            out.append(widths[c] - std::min(widths[c], cells[c].size()), ' ');
            out += cells[c];
        }
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        return out + "\n";
    };
    std::string out = line("", table.columns);
    bool first = true;
    for (const stats_row& row : table.rows) {
        if (row.section) {
            // The first section follows the header directly; the later ones get a blank line
            // before them.
            out += first ? "" : "\n";
            out += row.label + "\n";
            first = false;
        } else {
            out += line("  " + row.label, row.cells);
        }
    }
    return out;
}

}  // namespace workbench
