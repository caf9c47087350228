/*
 * Builds the --stats table and the JSON text that the families fill, and lists the families in
 * output order. A row gets one cell per run in the order of runs_, and a family calls compared
 * right after adding the row it concerns, since compared writes to the last row. A JSON object
 * grows as one string, left open until done() closes it. Missing values become a dash in cells and
 * NaN in JSON numbers.
 */
#include "workbench/figure_table.h"

#include <cmath>

#include "workbench/page_text.h"

namespace workbench {

// Each family's file defines its entry.
extern const figure_family count_family;
extern const figure_family engagement_family;
extern const figure_family jitter_family;
extern const figure_family settling_family;
extern const figure_family rest_offset_family;
extern const figure_family lag_family;
extern const figure_family lift_off_family;
extern const figure_family prediction_family;

const std::vector<const figure_family*>& figure_families() {
    // Only addresses are stored, so building the list on the first call does not depend on the
    // families of other files being initialized already.
    static const std::vector<const figure_family*> families = {
        &count_family,       &engagement_family, &jitter_family,   &settling_family,
        &rest_offset_family, &lag_family,        &lift_off_family, &prediction_family,
    };
    return families;
}

bool stats_rows::any(const has_of& has) const {
    for (const labelled_figures& r : runs_) {
        if (has(*r.figures)) {
            return true;
        }
    }
    return false;
}

void stats_rows::section(const std::string& name) {
    stats_row row;
    row.label = name;
    row.section = true;
    table_.rows.push_back(row);
}

stats_row& stats_rows::add_row(const std::string& label) {
    stats_row row;
    row.label = label;
    table_.rows.push_back(row);
    // Refers to the row just pushed, so the caller fills it before adding another.
    return table_.rows.back();
}

void stats_rows::add(const std::string& label, const cell_of& cell) {
    stats_row& row = add_row(label);
    for (const labelled_figures& r : runs_) {
        row.cells.push_back(cell(*r.figures));
    }
}

void stats_rows::compared(better_when rule, const has_of& has, const value_of& value) {
    stats_row& row = table_.rows.back();
    row.better = rule;
    for (const labelled_figures& r : runs_) {
        const bool d = has(*r.figures);
        row.defined.push_back(d);
        // The value is asked for only where `has` passed; the 0 elsewhere keeps values and defined
        // at one entry per run.
        row.values.push_back(d ? value(*r.figures) : 0);
    }
}

const char* const undefined_cell = "-";

std::string count_cell(uint64_t n) {
    return std::to_string(n);
}

std::string percent_cell(uint64_t part, uint64_t whole) {
    if (whole == 0) {
        return undefined_cell;
    }
    return fixed(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1) + " %";
}

std::string seconds_cell(double ms) {
    return fixed(ms / 1000.0, 2) + " s";
}

std::string summary_cell(const summary& s) {
    if (s.count == 0) {
        return undefined_cell;
    }
    return fixed(s.mean, 2) + " / " + fixed(s.p95, 2) + " / " + fixed(s.max, 2);
}

void json_object::field(const char* name, const std::string& value) {
    // Text longer than the opening brace already holds a field, so a comma comes first. The value
    // is inserted as it stands and must be valid JSON itself.
    text_ += text_.size() > 1 ? "," : "";
    text_ += json_string(name) + ":" + value;
}

void json_object::number(const char* name, double v, int decimals) {
    field(name, json_number(v, decimals));
}

std::string summary_json(const summary& s) {
    json_object o;
    o.count("count", s.count);
    o.number("mean", s.count ? s.mean : std::nan(""));
    o.number("p95", s.count ? s.p95 : std::nan(""));
    o.number("max", s.count ? s.max : std::nan(""));
    return o.done();
}

}  // namespace workbench
