// The --stats table: its rows, columns and number formats.
#include "workbench/stats_table.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks the text table built from sets of run figures, one column per run. One helper fills a set
// of figures with fixed values, and the tests hand pointers to such sets to make_stats_table,
// either reading the returned rows or turning them into text with format_stats_text. One test pins
// the whole text for a single run. The others change or empty parts of the sample for further
// columns, then look rows up by label to check reasons for absent figures, the marked best run and
// the differences from the first column.
workbench::run_figures sample_figures() {
    workbench::run_figures f;
    f.counts = {1303, 512, 240, 3, 480};
    f.engagement.strokes = 3;
    f.engagement.filtered = f.engagement.filtered_whole = f.engagement.predicted = 3;
    f.jitter = {2, 30, 1234.5, 0.41, 0.823, 0.4982, true};
    f.settling = {true, 2, 1, {1, 120, 120, 120}, 150};
    f.rest_offset = {true, 2, {2, 1.5, 2, 2}};
    f.lag = {4, 60, 620, 12.46, 8.3};
    f.prediction_on = true;
    f.error_output.samples = 400;
    f.error_output.min_latency_ms = f.error_output.max_latency_ms = 10;
    f.error_output.distance = {400, 3.1, 7.9, 15};
    f.error_output.along = {380, -0.004, 6, 14.25};
    f.error_output.across = {380, 1, 2.5, 4};
    f.error_output.steps = 160;
    f.error_output.against = 4;
    f.error_raw = f.error_output;
    f.prediction_jitter = {399, 0.5, 1.25, 2};
    f.overshoot = {2, {2, 1.5, 2, 2}};
    f.error_raw.distance = {400, 9, 20, 31};
    return f;
}

// Any change of wording, order, width or rounding in the table fails here, since the whole text is
// compared. The shown values follow from the sample: 240 of 1303 events is 18.4 %, 1234.5 ms of
// still time is 1.23 s, 4 of 160 steps is 2.5 %, and the signed mean of -0.004 reads 0.00.
TEST(StatsTable, OneRunReadsAsAStableTable) {
    const workbench::run_figures f = sample_figures();
    const std::string text =
        workbench::format_stats_text(workbench::make_stats_table({{"tap.txt", &f}}));
    const std::string expected =
        "                                                      tap.txt\n"
        "events\n"
        "  events                                                 1303\n"
        "  X/Y events                                              512\n"
        "  events changed                                 240 (18.4 %)\n"
        "  strokes                                                   3\n"
        "\n"
        "engagement\n"
        "  strokes filtered                                     3 of 3\n"
        "  strokes predicted                                    3 of 3\n"
        "\n"
        "jitter, finger still\n"
        "  still stretches                                   2, 1.23 s\n"
        "  output RMS spread (px)                                 0.41\n"
        "  raw RMS spread (px)                                    0.82\n"
        "  output / raw                                           0.50\n"
        "\n"
        "settling after a stop\n"
        "  stops, output settled                                  2, 1\n"
        "  settle time (ms): mean / p95 / max    120.0 / 120.0 / 120.0\n"
        "  left out of the jitter                               0.15 s\n"
        "\n"
        "rest offset, finger still\n"
        "  stretches measured                                        2\n"
        "  offset (px): mean / p95 / max            1.50 / 2.00 / 2.00\n"
        "\n"
        "lag, steady movement\n"
        "  steady stretches                                  4, 0.62 s\n"
        "  best-aligning shift (ms)                               12.5\n"
        "  trailing distance (px)                                 8.30\n"
        "\n"
        "lift-off\n"
        "  strokes measured                                          2\n"
        "  overshoot (px): mean / p95 / max         1.50 / 2.00 / 2.00\n"
        "\n"
        "prediction\n"
        "  latency (ms)                                           10.0\n"
        "  samples                                                 400\n"
        "  jitter (px): mean / p95 / max            0.50 / 1.25 / 2.00\n"
        "\n"
        "error of the output\n"
        "  distance (px): mean / p95 / max         3.10 / 7.90 / 15.00\n"
        "  along, signed (px): mean / p95 / max    0.00 / 6.00 / 14.25\n"
        "  across (px): mean / p95 / max            1.00 / 2.50 / 4.00\n"
        "  steps against the real one                 2.5 % (4 of 160)\n"
        "\n"
        "error without prediction nor filter (raw)\n"
        "  distance (px): mean / p95 / max        9.00 / 20.00 / 31.00\n"
        "  along, signed (px): mean / p95 / max    0.00 / 6.00 / 14.25\n"
        "  across (px): mean / p95 / max            1.00 / 2.50 / 4.00\n"
        "  steps against the real one                 2.5 % (4 of 160)\n";
    EXPECT_EQ(text, expected);
}

TEST(StatsTable, ColumnsLineUpAndUndefinedFiguresSayWhy) {
    const workbench::run_figures a = sample_figures();
    workbench::run_figures b;  // nothing measured, the prediction off
    // The second label is longer than the first, so the two columns start from headings of
    // different widths.
    const workbench::stats_table table = workbench::make_stats_table({{"A", &a}, {"B params", &b}});
    ASSERT_EQ(table.columns.size(), 2u);
    for (const workbench::stats_row& row : table.rows) {
        // A section row is a heading and carries no cells; an ordinary row needs one cell per
        // column, even where a run has no figure.
        EXPECT_EQ(row.cells.size(), row.section ? 0u : 2u) << row.label;
    }
    const std::string text = workbench::format_stats_text(table);
    std::istringstream lines(text);
    std::string line;
    size_t width = 0;
    while (std::getline(lines, line)) {
        // Matches two blanks at the very start only. The line of column names passes as well,
        // because the space above the row labels is blank, so it sets the width the rows are held
        // to.
        if (line.rfind("  ", 0) != 0) {
            continue;  // headings and blank lines
        }
        if (width == 0) {
            width = line.size();
        }
        EXPECT_EQ(line.size(), width) << line;  // the last column is right-aligned
    }
    EXPECT_NE(text.find("output / raw"), std::string::npos);
    // Returns the first row with the label. Labels can repeat between sections: "steps against the
    // real one" stands under both error sections, and the one for the output comes first.
    const auto row_of = [&](const std::string& label) {
        for (const workbench::stats_row& row : table.rows) {
            if (row.label == label) {
                return row;
            }
        }
        return workbench::stats_row{};
    };
    // The empty run has no still stretch, so the cell holds the reason instead of a ratio formed
    // from zeros.
    EXPECT_EQ(row_of("output / raw").cells[1], "not measured: no still stretch");
    EXPECT_EQ(row_of("best-aligning shift (ms)").cells[1], "not measured: no steady stretch");
    EXPECT_EQ(row_of("latency (ms)").cells[1], "off");
    EXPECT_EQ(row_of("steps against the real one").cells[1], "-");
    // With no events there is no total to take a share of, so the count stays and the percentage
    // becomes a dash.
    EXPECT_EQ(row_of("events changed").cells[1], "0 (-)");
}

// A run the library followed on no stroke says why, in every figure it
// has none of, and counts its strokes per cause.
TEST(StatsTable, RunLeftAloneGivesTheReasonInsteadOfFigures) {
    const workbench::run_figures a = sample_figures();
    workbench::run_figures b = sample_figures();
    // Clearing the engagement also clears the filtered and predicted counts, so the stroke count
    // is set again: 3 strokes, of which 2 + 1 were left alone.
    b.engagement = {};
    b.engagement.strokes = 3;
    b.engagement.left_alone[workbench::idle_cause::further_contact] = 2;
    b.engagement.left_alone[workbench::idle_cause::no_touch_down] = 1;
    b.jitter = {};
    b.lag = {};
    // With the prediction off and strokes left alone, the latency cell gives the cause, not the
    // "off" an empty run shows.
    b.prediction_on = false;
    b.error_output = b.error_raw = {};
    const workbench::stats_table table = workbench::make_stats_table({{"A", &a}, {"B", &b}});
    const auto cells = [&](const std::string& label) {
        for (const workbench::stats_row& row : table.rows) {
            if (row.label == label) {
                return row.cells;
            }
        }
        return std::vector<std::string>{"(no row " + label + ")"};
    };
    using cells_t = std::vector<std::string>;
    EXPECT_EQ(cells("strokes filtered"), (cells_t{"3 of 3", "0 of 3"}));
    // The first run has no such stroke but still gets a 0, because the row is there for the second
    // run. A table in which no run has the cause leaves the row out, as the single-run text shows.
    EXPECT_EQ(cells("not filtered: further contact"), (cells_t{"0", "2"}));
    EXPECT_EQ(cells("not filtered: no touch-down"), (cells_t{"0", "1"}));
    EXPECT_EQ(cells("output / raw"), (cells_t{"0.50", "- (further contact)"}));
    EXPECT_EQ(cells("latency (ms)"), (cells_t{"10.0", "- (further contact)"}));
    EXPECT_EQ(cells("samples"), (cells_t{"400", "- (further contact)"}));
    // Counts of the stream stay.
    EXPECT_EQ(cells("X/Y events"), (cells_t{"512", "512"}));
}

// In a comparison the better value of a compared row is the smaller one,
// or the smaller size for signed figures; ties and lone values mark none.
TEST(StatsTable, ComparedRowsMarkTheBetterRunAndTheDifference) {
    const workbench::run_figures a = sample_figures();
    workbench::run_figures b = sample_figures();
    // Against the first run's 0.4982 this is a difference of -0.1982, written as -0.20.
    b.jitter.ratio = 0.3;
    b.lag.shift_ms = -5;
    workbench::run_figures c = sample_figures();
    c.jitter.ratio = 0.3;
    c.jitter.ratio_defined = true;
    c.lag = {};
    const workbench::stats_table table =
        workbench::make_stats_table({{"A", &a}, {"B", &b}, {"C", &c}});
    const auto row_of = [&](const std::string& label) {
        for (const workbench::stats_row& row : table.rows) {
            if (row.label == label) {
                return row;
            }
        }
        return workbench::stats_row{};
    };
    const workbench::stats_row ratio = row_of("output / raw");
    EXPECT_EQ(ratio.best, -1);  // B and C tie
    // Differences are taken from the first run, so three runs give two entries, and a tie for the
    // best does not suppress them.
    EXPECT_EQ(ratio.differences, (std::vector<std::string>{"-0.20", "-0.20"}));
    const workbench::stats_row shift = row_of("best-aligning shift (ms)");
    EXPECT_EQ(shift.best, 1);  // |-5| beats 12.46; C has none
    // -5 - 12.46 = -17.46, with two decimals although the figure itself is shown with one. The run
    // without a shift keeps an empty entry, so positions still match the columns.
    EXPECT_EQ(shift.differences, (std::vector<std::string>{"-17.46", ""}));
    EXPECT_EQ(row_of("distance (px): mean / p95 / max").best, -1);  // all equal
    // A count of events is neither better nor worse when smaller, so the row takes no part in the
    // marking.
    EXPECT_EQ(row_of("events").better, workbench::better_when::not_compared);
}

TEST(StatsTable, FixedNeverWritesMinusZero) {
    // Plain printf rounding would give "-0.00" here. The sign goes only when the rounded digits
    // are all zero: -0.005001, just past the halfway point, keeps it and gives "-0.01".
    EXPECT_EQ(workbench::fixed(-0.004, 2), "0.00");
    EXPECT_EQ(workbench::fixed(-0.005001, 2), "-0.01");
    EXPECT_EQ(workbench::fixed(12.46, 1), "12.5");
    EXPECT_EQ(workbench::fixed(-0.0, 1), "0.0");
}

}  // namespace
