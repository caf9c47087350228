/*
 * Tallies how much of a recording the library filtered and why it left strokes alone or stopped
 * early, then words the counts as warnings, table rows and JSON. add_engagement does the counting
 * for both routes: engagement goes over a run in memory, while engagement_gatherer is handed one
 * stroke at a time and copies its totals out in result. engagement_family, at the end, joins the
 * gatherer, the rows and the JSON writer into one entry for the figure table.
 */
#include <algorithm>
#include <map>

#include "workbench/figure_table.h"
#include "workbench/figures.h"
#include "workbench/page_text.h"

namespace workbench {

// Keeps the counts adding up: strokes is filtered plus the sum of left_alone, and filtered is both
// filtered_whole plus the sum of cut_short and predicted plus prediction_off. A stroke with 60 of
// 100 samples filtered adds 100 to samples, 60 to filtered_samples and one to cut_short under its
// cause.
void add_engagement(engagement_figures& e, const stroke& s) {
    const stroke_engagement& g = s.engagement;
    ++e.strokes;
    e.samples += s.samples.size();
    e.filtered_samples += g.filtered;
    // Leaving here keeps unfiltered strokes out of the prediction and mixed contact counts. A
    // stroke without samples also ends here.
    if (g.filtered == 0) {
        ++e.left_alone[g.cause];
        return;
    }
    ++e.filtered;
    if (g.filtered == s.samples.size()) {
        ++e.filtered_whole;
    } else {
        ++e.cut_short[g.cause];
    }
    if (g.predicted > 0) {
        ++e.predicted;
    } else {
        ++e.prediction_off;
    }
    if (g.mixed_contact_frames > 0) {
        ++e.mixed_contacts;
    }
}

engagement_figures engagement(const run& r) {
    engagement_figures e;
    e.startup_failure = r.startup_failure;
    for (const stroke& s : r.strokes) {
        add_engagement(e, s);
    }
    return e;
}

// The long wording, for sentences; idle_cause_label has the short one. A new cause needs a case in
// both, or it falls through to the return after the switch.
std::string idle_cause_text(idle_cause cause) {
    switch (cause) {
        case idle_cause::none: return "followed to the end";
        case idle_cause::startup_failed: return "the start-up failed, every event passes through";
        case idle_cause::no_touch_key:
            return "the recording has no BTN_TOUCH, so no gesture begins";
        case idle_cause::no_touch_down: return "no touch-down (BTN_TOUCH 1) began the gesture";
        case idle_cause::further_contact:
            return "a further contact (tracking id above 0) disabled the filter";
        case idle_cause::key_57: return "a key event with code 57 ended the gesture";
    }
    return "unknown";
}

// These labels also serve as keys in causes_json, so rewording one changes the JSON that is
// written.
std::string idle_cause_label(idle_cause cause) {
    switch (cause) {
        case idle_cause::none: return "";
        case idle_cause::startup_failed: return "start-up failed";
        case idle_cause::no_touch_key: return "no BTN_TOUCH";
        case idle_cause::no_touch_down: return "no touch-down";
        case idle_cause::further_contact: return "further contact";
        case idle_cause::key_57: return "key code 57";
    }
    return "";
}

// Names the cause with the most unfiltered strokes. The comparison is strict, so on equal counts
// the cause that comes first in the map's order stays.
std::string left_alone_reason(const engagement_figures& e) {
    idle_cause most = idle_cause::none;
    size_t count = 0;
    for (const auto& [cause, n] : e.left_alone) {
        if (n > count) {
            most = cause;
            count = n;
        }
    }
    return count == 0 ? std::string("no stroke") : idle_cause_label(most);
}

namespace {

std::string causes(const engagement_figures& e) {
    std::string text;
    // Both lists append to the same text, so the "; " also falls between the last entry of the
    // first and the first entry of the second.
    const auto list = [&](const std::map<idle_cause, size_t>& m, const char* what) {
        for (const auto& [cause, n] : m) {
            text += text.empty() ? "" : "; ";
            text += std::to_string(n) + (n == 1 ? " stroke " : " strokes ") + what + ": " +
                    idle_cause_text(cause);
        }
    };
    list(e.left_alone, "not filtered");
    list(e.cut_short, "filtered in part");
    if (!e.startup_failure.empty()) {
        text += " (the library said \"" + e.startup_failure + "\")";
    }
    return text;
}

}  // namespace

// An empty string means there is nothing to warn of: either no strokes at all, or at least one
// that was filtered, even in part.
std::string not_engaged_warning(const engagement_figures& e) {
    if (e.strokes == 0 || e.filtered > 0) {
        return "";
    }
    return "the library filtered none of the " + std::to_string(e.strokes) +
           (e.strokes == 1 ? " stroke: " : " strokes: ") + causes(e);
}

std::string left_alone_banner(const engagement_figures& e) {
    // Doubling the filtered count compares with one half without a division that would round. Of
    // 100 samples, 49 filtered give 98 and the banner; 50 give 100 and none.
    if (e.samples == 0 || 2 * e.filtered_samples >= e.samples) {
        return "";
    }
    return "The library left most of this recording alone: it filtered " +
           std::to_string(e.filtered_samples) + " of " + std::to_string(e.samples) + " samples (" +
           std::to_string(e.filtered) + " of " + std::to_string(e.strokes) + " strokes). " +
           causes(e) + ".";
}

std::string stroke_engagement_text(const stroke& s) {
    const stroke_engagement& g = s.engagement;
    std::string text;
    if (g.filtered == 0) {
        text = "not filtered: " + idle_cause_text(g.cause);
        // Only these two causes are reported with the frame at which they struck.
        if (g.cause == idle_cause::further_contact || g.cause == idle_cause::key_57) {
            text += " at frame " + std::to_string(g.cause_frame);
        }
    } else {
        if (g.filtered == s.samples.size()) {
            text = "filtered";
        } else {
            text = "filtered in part (" + std::to_string(g.filtered) + " of " +
                   std::to_string(s.samples.size()) + " samples): " + idle_cause_text(g.cause);
            if (g.cause == idle_cause::further_contact || g.cause == idle_cause::key_57) {
                text += " at frame " + std::to_string(g.cause_frame);
            }
        }
        text += g.predicted > 0 ? "; predicted" : "; prediction off";
    }
    // Added for unfiltered strokes too, unlike the mixed_contacts count of add_engagement, which
    // takes filtered strokes only.
    if (g.mixed_contact_frames > 0) {
        text += "; warning: in " + std::to_string(g.mixed_contact_frames) +
                " frames the recording lists several contacts (SYN_MT_REPORT) and the library "
                "took their X and Y as one finger's";
    }
    return text;
}

namespace {

class engagement_gatherer : public figure_gatherer {
public:
    explicit engagement_gatherer(const run& header) { e_.startup_failure = header.startup_failure; }
    void add(const figure_stroke& s) override { add_engagement(e_, s.recorded); }
    // Ignores whether the other run matched, since these counts come from the run itself. Plain
    // counters leave nothing that could fail to be kept, hence the constant true.
    bool result(run_figures& out, bool) override {
        out.engagement = e_;
        return true;
    }

private:
    engagement_figures e_;
};

std::unique_ptr<figure_gatherer> engagement_gatherer_of(const figure_context& context) {
    return std::make_unique<engagement_gatherer>(context.header);
}

void engagement_rows(stats_rows& rows) {
    rows.section("engagement");
    rows.add("strokes filtered", [](const run_figures& f) {
        return count_cell(f.engagement.filtered) + " of " + count_cell(f.engagement.strokes);
    });
    rows.add("strokes predicted", [](const run_figures& f) {
        return count_cell(f.engagement.predicted) + " of " + count_cell(f.engagement.strokes);
    });
    // A line per cause that any run has, with its count of strokes.
    std::map<idle_cause, bool> alone;
    // The maps serve as sorted sets. Causes are gathered over all runs before a row is added, so a
    // cause seen in one run gets a single row, and the runs without it show a count of 0.
    std::map<idle_cause, bool> short_of;
    for (const labelled_figures& r : rows.runs()) {
        for (const auto& entry : r.figures->engagement.left_alone) {
            alone[entry.first] = true;
        }
        for (const auto& entry : r.figures->engagement.cut_short) {
            short_of[entry.first] = true;
        }
    }
    const auto cause_count = [](const std::map<idle_cause, size_t>& m, idle_cause c) {
        const auto found = m.find(c);
        return count_cell(found == m.end() ? 0 : found->second);
    };
    for (const auto& entry : alone) {
        const idle_cause c = entry.first;
        // The lambda refers to c, which lives for one turn of the loop, so rows.add has to call it
        // before returning; storing it for later would leave a dangling reference.
        rows.add("not filtered: " + idle_cause_label(c),
                 [&](const run_figures& f) { return cause_count(f.engagement.left_alone, c); });
    }
    for (const auto& entry : short_of) {
        const idle_cause c = entry.first;
        rows.add("filtered in part: " + idle_cause_label(c),
                 [&](const run_figures& f) { return cause_count(f.engagement.cut_short, c); });
    }
    // The row appears once any run has such a stroke, and is then filled for the others as well.
    if (rows.any([](const run_figures& f) { return f.engagement.prediction_off > 0; })) {
        rows.add("filtered, prediction off",
                 [](const run_figures& f) { return count_cell(f.engagement.prediction_off); });
    }
    if (rows.any([](const run_figures& f) { return f.engagement.mixed_contacts > 0; })) {
        rows.add("warning: contacts mixed (SYN_MT_REPORT)",
                 [](const run_figures& f) { return count_cell(f.engagement.mixed_contacts); });
    }
}

std::string causes_json(const std::map<idle_cause, size_t>& m) {
    json_object o;
    for (const auto& [cause, n] : m) {
        const std::string label = idle_cause_label(cause);
        o.field(label.c_str(), std::to_string(n));
    }
    return o.done();
}

void engagement_json(json_object& o, const run_figures& f) {
    const engagement_figures& e = f.engagement;
    json_object engagement;
    engagement.count("strokes", e.strokes);
    engagement.count("filtered", e.filtered);
    engagement.count("filtered_whole", e.filtered_whole);
    engagement.count("predicted", e.predicted);
    engagement.count("prediction_off", e.prediction_off);
    engagement.field("not_filtered", causes_json(e.left_alone));
    engagement.field("filtered_in_part", causes_json(e.cut_short));
    engagement.count("mixed_contacts", e.mixed_contacts);
    engagement.count("samples", e.samples);
    engagement.count("filtered_samples", e.filtered_samples);
    // field takes text that is already JSON, so the message has to be quoted by json_string first,
    // while the objects from causes_json go in as they are.
    engagement.field("startup_failure", json_string(e.startup_failure));
    o.field("engagement", engagement.done());
}

}  // namespace

// The null in the second place means compute_figures never gives this share a thread or reader of
// its own; it runs beside the others on the calling thread. The false says that it does not need
// the run without prediction.
const figure_share engagement_shares[] = {{engagement_gatherer_of, nullptr, false}};

// A const at namespace scope is private to its source file in C++ unless declared extern, and the
// figure table has to reach this one. The 1 is the length of engagement_shares and must grow with
// it.
extern const figure_family engagement_family = {
    "engagement", false, engagement_shares, 1, engagement_rows, engagement_json};

}  // namespace workbench
