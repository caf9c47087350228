#include "workbench/report_page.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "workbench/figures.h"
#include "workbench/stretches.h"
#include "workbench/page_text.h"
#include "workbench/page_writer.h"
#include "workbench/report_assets.h"
#include "workbench/spill_file.h"
#include "workbench/worker_pool.h"

namespace workbench {
namespace {

// The frames a thinned stroke is drawn from (see report_input); empty:
// every frame.
using drawn_frames = std::vector<size_t>;

// The stride that draws a stroke of `frames` frames in at most `cap`
// points, its last frame among them: points at 0, k, 2k, ... and the last.
size_t stride_for(size_t frames, size_t cap) {
    return (frames - 1 + cap - 2) / (cap - 1);
}

size_t drawn_count(size_t frames, size_t cap) {
    if (frames <= cap) {
        return frames;
    }
    const size_t stride = stride_for(frames, cap);
    const size_t points = (frames - 1) / stride + 1;
    return (frames - 1) % stride == 0 ? points : points + 1;
}

drawn_frames thinned(size_t frames, size_t cap) {
    drawn_frames drawn;
    if (cap == 0 || frames <= cap) {
        return drawn;
    }
    const size_t stride = stride_for(frames, cap);
    for (size_t i = 0; i < frames; i += stride) {
        drawn.push_back(i);
    }
    if (drawn.back() != frames - 1) {
        drawn.push_back(frames - 1);
    }
    return drawn;
}

// The largest cap on the frames drawn per stroke that keeps the page
// within `budget` frames; 0 when every stroke fits whole.
size_t frame_cap(const std::vector<size_t>& frame_counts, size_t budget) {
    size_t total = 0;
    size_t longest = 0;
    for (size_t n : frame_counts) {
        total += n;
        longest = std::max(longest, n);
    }
    if (total <= budget) {
        return 0;
    }
    const auto drawn = [&](size_t cap) {
        size_t sum = 0;
        for (size_t n : frame_counts) {
            sum += drawn_count(n, cap);
        }
        return sum;
    };
    size_t low = 2;  // at least the first and the last frame
    size_t high = longest;
    while (low < high) {
        const size_t mid = low + (high - low + 1) / 2;
        if (drawn(mid) <= budget) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

std::string stroke_title(const stroke_frames& frames) {
    const double ms = frames.empty() ? 0 : frames.back().t_ms;
    return fixed(ms / 1000.0, 2) + " s, " + std::to_string(frames.size()) + " frames";
}

template <typename Values>
void json_values(std::string& out, const char* name, const Values& values, int decimals,
                 const drawn_frames& drawn) {
    out += ",\"";
    out += name;
    out += "\":";
    json_list(
        out, values.size(), [&](size_t i) { return values[i]; }, decimals, drawn);
}

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// Speed of each frame from the previous one, in cm/s; none for the first
// frame and where no time passed.
template <typename Pick>
std::vector<double> speeds(const stroke_frames& f, double pixel_density, Pick pick) {
    std::vector<double> v(f.size(), none);
    for (size_t i = 1; i < f.size(); ++i) {
        const double dt = f[i].t_ms - f[i - 1].t_ms;
        if (dt > 0 && pixel_density > 0) {
            v[i] = length(pick(f[i]) - pick(f[i - 1])) / dt * 1000.0 / pixel_density;
        }
    }
    return v;
}

// Distances of the output and the raw point from their stretch's mean,
// over the still stretches of the stroke's engaged parts.
void still_spreads(const stroke_frames& frames, const figure_settings& settings,
                   double pixel_density, std::vector<double>& output, std::vector<double>& raw) {
    for (const stroke_frames& part : engaged_parts({frames})) {
        for (const stretch& st : still_stretches(part, settings, pixel_density)) {
            vec mean_out;
            vec mean_raw;
            const double n = static_cast<double>(st.last - st.first + 1);
            for (size_t i = st.first; i <= st.last; ++i) {
                mean_out = mean_out + part[i].output;
                mean_raw = mean_raw + part[i].raw;
            }
            mean_out = (1.0 / n) * mean_out;
            mean_raw = (1.0 / n) * mean_raw;
            for (size_t i = st.first; i <= st.last; ++i) {
                output.push_back(length(part[i].output - mean_out));
                raw.push_back(length(part[i].raw - mean_raw));
            }
        }
    }
}

// The stroke's own main figures, of the frames the library filtered: the
// line on the stroke and the table of strokes both show them.
struct own_figures {
    jitter_figures j;
    lag_figures l;
    prediction_figures p;
};

own_figures own_figures_of(const stroke_frames& frames, const figure_settings& settings,
                           double pixel_density) {
    const std::vector<stroke_frames> parts = engaged_parts({frames});
    return {jitter(parts, settings, pixel_density), lag(parts, settings, pixel_density),
            prediction_error(parts, error_series::output, settings)};
}

std::string summary_text(const stroke_frames& frames, const own_figures& own) {
    std::string text = stroke_title(frames);
    if (own.j.ratio_defined) {
        text += "; jitter " + fixed(own.j.output_rms_px, 2) + " px (" + fixed(own.j.ratio, 2) +
                " of raw)";
    }
    if (own.l.frames > 0) {
        text += "; lag " + fixed(own.l.shift_ms, 1) + " ms, " + fixed(own.l.trailing_px, 2) + " px";
    }
    if (own.p.samples > 0) {
        text += "; prediction error " + fixed(own.p.distance.mean, 2) + " px mean";
    }
    return text;
}

// The cells of the table of strokes.
void stroke_figures(std::string& out, const stroke_frames& frames, const own_figures& own,
                    const figure_settings& settings) {
    std::vector<stroke_frames> whole;
    if (!frames.empty() && frames.back().engaged) {
        whole.push_back(frames);
    }
    const overshoot_figures o = overshoot(whole, settings);
    out += ",\"figures\":{\"jitter\":" + json_number(own.j.ratio_defined ? own.j.ratio : none, 3);
    out += ",\"lag\":" + json_number(own.l.frames > 0 ? own.l.shift_ms : none, 1);
    out += ",\"error\":" + json_number(own.p.samples > 0 ? own.p.distance.mean : none, 2);
    out += ",\"overshoot\":" + json_number(o.strokes > 0 ? o.distance.mean : none, 2) + "}";
}

// The true samples within the stroke's time (a millisecond either side),
// in ms from its first sample as the frames' times are, as "tt", "tx" and
// "ty"; a null between two true strokes. With a cap, at most that many
// samples, as the frames are thinned. Nothing when no true sample falls
// within the stroke.
void truth_json(std::string& out, const std::vector<panel::truth_stroke>& truth, const stroke& in,
                const stroke_frames& frames, size_t cap) {
    if (in.samples.empty() || frames.empty()) {
        return;
    }
    const double origin_ms = static_cast<double>(in.samples.front().time_us) / 1000;
    const double from = origin_ms + frames.front().t_ms - 1;
    const double to = origin_ms + frames.back().t_ms + 1;
    std::vector<double> t;
    std::vector<double> x;
    std::vector<double> y;
    // The true strokes follow one another in time: from the first that ends
    // within the stroke's time or after it, up to the first that begins
    // after it.
    auto s = std::partition_point(truth.begin(), truth.end(), [&](const panel::truth_stroke& k) {
        return k.empty() || k.back().t_ms < from;
    });
    for (; s != truth.end() && (s->empty() || s->front().t_ms <= to); ++s) {
        if (s->empty()) {
            continue;
        }
        if (!t.empty()) {
            t.push_back(none);
            x.push_back(none);
            y.push_back(none);
        }
        for (const panel::truth_point& p : *s) {
            if (p.t_ms >= from && p.t_ms <= to) {
                t.push_back(p.t_ms - origin_ms);
                x.push_back(p.x);
                y.push_back(p.y);
            }
        }
    }
    if (t.empty()) {
        return;
    }
    const drawn_frames drawn = thinned(t.size(), cap);
    json_values(out, "tt", t, 3, drawn);
    json_values(out, "tx", x, 2, drawn);
    json_values(out, "ty", y, 2, drawn);
}

// One stroke's entry of the page (with the same stroke of the run without
// the prediction, when there is one to show, and the true samples of its
// time when `truth` is given).
void stroke_json(std::string& out, uint64_t s, const stroke& in, const stroke* other_in,
                 const run& r, const figure_settings& settings, size_t cap,
                 const std::vector<panel::truth_stroke>* truth) {
    const stroke_frames f = frames_of(in);
    const stroke_frames other = other_in != nullptr ? frames_of(*other_in) : stroke_frames();
    const drawn_frames drawn = thinned(f.size(), cap);
    std::string title = stroke_title(f);
    if (!drawn.empty()) {
        title += ", drawn from 1 frame in " + std::to_string(drawn[1]);
    }
    out += s > 0 ? ",{" : "{";
    out += "\"title\":" + json_string(title) + ",";
    out += "\"engagement\":" + json_string(stroke_engagement_text(in)) + ",";
    out += std::string("\"filtered\":") + (in.engagement.filtered > 0 ? "true" : "false") + ",";
    // Computed once for the line on the stroke and its cells in the table.
    const own_figures own = own_figures_of(f, settings, r.pixel_density);
    out += "\"summary\":" + json_string(summary_text(f, own)) + ",";
    json_frames(
        out, "t", f, [](const frame_point& p) { return p.t_ms; }, 3, drawn);
    out += ',';
    json_frames(
        out, "rx", f, [](const frame_point& p) { return p.raw.x; }, 2, drawn);
    out += ',';
    json_frames(
        out, "ry", f, [](const frame_point& p) { return p.raw.y; }, 2, drawn);
    out += ',';
    json_frames(
        out, "ox", f, [](const frame_point& p) { return p.output.x; }, 2, drawn);
    out += ',';
    json_frames(
        out, "oy", f, [](const frame_point& p) { return p.output.y; }, 2, drawn);
    if (r.has_prediction_output) {
        out += ',';
        json_frames(
            out, "px", f, [](const frame_point& p) { return p.predicted.x; }, 2, drawn);
        out += ',';
        json_frames(
            out, "py", f, [](const frame_point& p) { return p.predicted.y; }, 2, drawn);
    }
    if (other_in != nullptr && other.size() == f.size()) {
        out += ',';
        json_frames(
            out, "wx", other, [](const frame_point& p) { return p.output.x; }, 2, drawn);
        out += ',';
        json_frames(
            out, "wy", other, [](const frame_point& p) { return p.output.y; }, 2, drawn);
    }
    if (truth != nullptr) {
        truth_json(out, *truth, in, f, cap);
    }
    // In cm/s at the density the figures take (the recording's, --density's,
    // else the device record's).
    const double density = figure_density(settings, r.pixel_density);
    json_values(out, "vr", speeds(f, density, [](const frame_point& p) { return p.raw; }), 2,
                drawn);
    json_values(out, "vo", speeds(f, density, [](const frame_point& p) { return p.output; }), 2,
                drawn);
    // The error of the output against the raw point one latency later,
    // where the library predicted.
    stroke_frames engaged_only = f;
    for (frame_point& p : engaged_only) {
        p.prediction_on = p.prediction_on && p.engaged;
    }
    const std::vector<frame_error> errors =
        frame_errors(engaged_only, error_series::output, settings);
    std::vector<double> distance(f.size(), none);
    std::vector<double> along(f.size(), none);
    std::vector<double> across(f.size(), none);
    bool any_error = false;
    for (size_t i = 0; i < errors.size(); ++i) {
        if (errors[i].defined) {
            any_error = true;
            distance[i] = length(errors[i].error);
            if (errors[i].has_direction) {
                along[i] = errors[i].along;
                across[i] = errors[i].across;
            }
        }
    }
    if (any_error) {
        json_values(out, "ed", distance, 2, drawn);
        json_values(out, "ea", along, 2, drawn);
        json_values(out, "ec", across, 2, drawn);
    }
    std::vector<double> spread_out;
    std::vector<double> spread_raw;
    still_spreads(f, settings, r.pixel_density, spread_out, spread_raw);
    json_values(out, "so", spread_out, 2, {});  // per still frame, not per frame
    json_values(out, "sr", spread_raw, 2, {});
    stroke_figures(out, f, own, settings);
    out += '}';
}

// The threads that make the page's entries side by side.
size_t page_threads() {
    return std::min<size_t>(std::max<unsigned>(std::thread::hardware_concurrency(), 1), 8);
}

// Runs `work(t)` for t from 0 to `count` - 1, each on a thread of its own
// where one can be had; the rest on this thread, after the others started.
template <typename Work>
void side_by_side(size_t count, Work work) {
    std::vector<std::thread> threads;
    size_t started = 0;
    for (size_t t = 1; t < count; ++t) {
        try {
            threads.emplace_back([&work, t] { work(t); });
            ++started;
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (size_t t = started + 1; t < count; ++t) {
        work(t);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Readers of their own of a run's strokes (and of the run without the
// prediction), one per thread, that go straight to a stroke; empty when
// the readers cannot be had.
struct own_readers {
    std::vector<std::unique_ptr<stroke_reader>> mine;
    std::vector<std::unique_ptr<stroke_reader>> theirs;

    bool open(size_t count, const stroke_reader& strokes, const stroke_reader* without) {
        for (size_t t = 0; t < count; ++t) {
            mine.push_back(strokes.clone());
            theirs.push_back(without != nullptr ? without->clone() : nullptr);
            if (mine.back() == nullptr || (without != nullptr && theirs.back() == nullptr)) {
                mine.clear();
                theirs.clear();
                return false;
            }
        }
        return true;
    }
};

// One run's strokes (with the same strokes of the run without the
// prediction, when it has as many, and the true samples of their time when
// `truth` is given), a batch at a time: each thread reads
// and makes the entries of its share of the batch from readers of its own,
// or, without them, this thread reads the batch and the threads make the
// entries. Adds the run's engagement to `e`. False when a stroke does not
// read.
bool run_json(std::string& out, const run& r, stroke_reader& strokes,
              const std::string& settings_text, stroke_reader* without_prediction,
              const figure_settings& settings, size_t cap, engagement_figures& e, std::FILE* spill,
              const std::vector<panel::truth_stroke>* truth) {
    out += "{\"label\":" + json_string(r.label);
    out += ",\"settings\":" + json_string(settings_text);
    out += ",\"strokes\":[";
    e = engagement_figures{};
    e.startup_failure = r.startup_failure;
    const uint64_t count = strokes.strokes();
    const bool with_others =
        without_prediction != nullptr && without_prediction->strokes() == count && count > 0;
    if (!strokes.restart() || (with_others && !without_prediction->restart())) {
        return false;
    }
    const size_t threads = page_threads();
    own_readers own;
    const bool apart =
        threads > 1 && own.open(threads, strokes, with_others ? without_prediction : nullptr);
    constexpr uint64_t batch = 64;
    std::vector<stroke> ins(batch);
    std::vector<stroke> others(with_others ? batch : 0);
    std::vector<std::string> texts(batch);
    std::unique_ptr<bool[]> read(new bool[threads]);
    // The same threads for every batch; each takes the batch's next stroke
    // when it is done with one, so that a long stroke holds up no share.
    worker_pool pool(threads);
    std::atomic<size_t> next{0};
    for (uint64_t first = 0; first < count; first += batch) {
        const size_t n = static_cast<size_t>(std::min(batch, count - first));
        if (!apart) {
            for (size_t k = 0; k < n; ++k) {
                if (!strokes.next(ins[k]) ||
                    (with_others && !without_prediction->next(others[k]))) {
                    return false;
                }
            }
        }
        next = 0;
        pool.run([&](size_t t) {
            read[t] = true;
            for (size_t k = next++; k < n; k = next++) {
                if (apart) {
                    stroke_reader& mine = *own.mine[t];
                    stroke_reader* theirs = own.theirs[t].get();
                    if (!mine.seek(first + k) || !mine.next(ins[k]) ||
                        (with_others && (!theirs->seek(first + k) || !theirs->next(others[k])))) {
                        read[t] = false;
                        return;
                    }
                }
                texts[k].clear();
                stroke_json(texts[k], first + k, ins[k], with_others ? &others[k] : nullptr, r,
                            settings, cap, truth);
            }
        });
        for (size_t t = 0; t < pool.size(); ++t) {
            if (!read[t]) {
                return false;
            }
        }
        for (size_t k = 0; k < n; ++k) {
            add_engagement(e, ins[k]);
            out += texts[k];
            // With a file to spill to, the text so far goes there in pieces.
            if (spill != nullptr && out.size() >= (size_t{1} << 16)) {
                if (std::fwrite(out.data(), 1, out.size(), spill) != out.size()) {
                    return false;
                }
                out.clear();
            }
        }
    }
    out += "]}";
    return true;
}

// The frame count of every stroke of the runs, in order: each run's
// strokes counted in shares side by side from readers of their own, where
// they can be had.
bool count_frames(const std::vector<stroke_reader*>& strokes_of, std::vector<size_t>& counts) {
    for (stroke_reader* strokes : strokes_of) {
        const uint64_t count = strokes->strokes();
        const size_t first = counts.size();
        counts.resize(first + static_cast<size_t>(count));
        const size_t threads = page_threads();
        own_readers own;
        if (threads < 2 || count < threads || !own.open(threads, *strokes, nullptr)) {
            stroke in;
            if (!strokes->restart()) {
                return false;
            }
            for (uint64_t s = 0; s < count; ++s) {
                if (!strokes->next(in)) {
                    return false;
                }
                counts[first + static_cast<size_t>(s)] = frames_of(in).size();
            }
            continue;
        }
        std::unique_ptr<bool[]> read(new bool[threads]);
        side_by_side(threads, [&](size_t t) {
            const uint64_t from = count * t / threads;
            const uint64_t to = count * (t + 1) / threads;
            stroke in;
            read[t] = from >= to || own.mine[t]->seek(from);
            for (uint64_t s = from; s < to && read[t]; ++s) {
                read[t] = own.mine[t]->next(in);
                if (read[t]) {
                    counts[first + static_cast<size_t>(s)] = frames_of(in).size();
                }
            }
        });
        for (size_t t = 0; t < threads; ++t) {
            if (!read[t]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::string stroke_summary(const stroke_frames& frames, const figure_settings& settings,
                           double pixel_density) {
    return summary_text(frames, own_figures_of(frames, settings, pixel_density));
}

// The strokes' part of the page: each run's entries as JSON (with `spill`,
// all but the last piece wait in that file), what the library did with
// each run's strokes, and the cap on the frames drawn.
struct report_strokes_state {
    std::string data;
    std::FILE* spill = nullptr;
    std::vector<engagement_figures> engaged;
    size_t cap = 0;
    bool made = false;  // make_strokes() returned true

    report_strokes_state() = default;
    report_strokes_state(const report_strokes_state&) = delete;
    report_strokes_state& operator=(const report_strokes_state&) = delete;
    ~report_strokes_state() {
        if (spill != nullptr) {
            std::fclose(spill);
        }
    }
};

namespace {

// The strokes' part of the page into `made`, spilled to a temporary file
// when `spilled`.
bool make_strokes(const report_input& input, bool spilled, report_strokes_state& made) {
    // The strokes of each run: those the input gives, or those of the runs
    // it holds whole.
    std::vector<std::unique_ptr<run_strokes>> held;
    std::vector<stroke_reader*> strokes_of(input.runs.size(), nullptr);
    std::vector<stroke_reader*> without_of(input.runs.size(), nullptr);
    for (size_t r = 0; r < input.runs.size(); ++r) {
        if (r < input.run_strokes.size() && input.run_strokes[r] != nullptr) {
            strokes_of[r] = input.run_strokes[r];
        } else {
            held.push_back(std::make_unique<run_strokes>(*input.runs[r]));
            strokes_of[r] = held.back().get();
        }
        if (r < input.without_strokes.size() && input.without_strokes[r] != nullptr) {
            without_of[r] = input.without_strokes[r];
        } else if (r < input.without_prediction.size() && input.without_prediction[r] != nullptr) {
            held.push_back(std::make_unique<run_strokes>(*input.without_prediction[r]));
            without_of[r] = held.back().get();
        }
    }

    std::vector<size_t> frame_counts;
    if (!count_frames(strokes_of, frame_counts)) {
        return false;
    }
    made.cap = frame_cap(frame_counts, input.max_drawn_frames);
    made.engaged.assign(input.runs.size(), engagement_figures());
    made.data = "{\"title\":" + json_string(input.title) + ",\"runs\":[";
    if (spilled) {
        made.spill = spill_file();
        if (made.spill == nullptr) {
            return false;
        }
    }
    for (size_t r = 0; r < input.runs.size(); ++r) {
        if (r > 0) {
            made.data += ',';
        }
        if (!run_json(made.data, *input.runs[r], *strokes_of[r],
                      r < input.run_settings.size() ? input.run_settings[r] : "", without_of[r],
                      input.settings, made.cap, made.engaged[r], made.spill,
                      r == 0 ? input.truth : nullptr)) {
            return false;
        }
    }
    made.data += "]}";
    made.made = true;
    return true;
}

// The page into `page`, or with `out` written to `out` in pieces: the
// strokes' data then waits in an unnamed temporary file until the page
// comes to it, so that memory goes with the longest stroke. With `ahead`,
// the strokes' part made ahead (spilled) is taken.
bool make_page(const report_input& input, std::string& page, std::FILE* out,
               report_strokes_state* ahead) {
    report_strokes_state own;
    report_strokes_state& made = ahead != nullptr ? *ahead : own;
    if (ahead != nullptr ? !ahead->made || (out != nullptr) != (ahead->spill != nullptr)
                         : !make_strokes(input, out != nullptr, own)) {
        return false;
    }
    const size_t cap = made.cap;
    const std::vector<engagement_figures>& engaged = made.engaged;
    std::string& data = made.data;
    page = page_start(input.title, {input.subtitle});
    for (const std::string& warning : input.warnings) {
        page += "<p class=\"banner\">" + html_escape(warning) + "</p>\n";
    }
    for (size_t k = 0; k < input.runs.size(); ++k) {
        const run* r = input.runs[k];
        const std::string banner = left_alone_banner(engaged[k]);
        if (!banner.empty()) {
            page += "<p class=\"banner\">" +
                    html_escape(input.runs.size() > 1 ? r->label + ": " + banner : banner) +
                    "</p>\n";
        }
    }
    page += stroke_switch_html();
    if (cap > 0) {
        page += "<p class=\"decimated\">Strokes of more than " + std::to_string(cap) +
                " frames are drawn from every k-th frame and their last, as each stroke's "
                "title says, to keep this page small; the figures and the stroke summaries "
                "use every frame.</p>\n";
    }
    page += "<div id=\"legend\"></div>\n";
    page += "<div id=\"runs\"></div>\n";
    page += "<h2>Figures</h2>\n" + figures_html(input.figures, true) + input.figures_after;
    page +=
        "<h2>Strokes</h2>\n<p class=\"hint\">click a heading to sort, a row to show "
        "that stroke</p>\n<table id=\"stroke-table\" class=\"strokes\"></table>\n";
    if (out != nullptr) {
        // What comes before the data, the data from its file, then the rest.
        page += "<script id=\"report-data\" type=\"application/json\">";
        if (std::fwrite(page.data(), 1, page.size(), out) != page.size() ||
            std::fflush(made.spill) != 0 || std::fseek(made.spill, 0, SEEK_SET) != 0) {
            return false;
        }
        page.clear();
        char buffer[1 << 16];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, made.spill)) > 0) {
            if (std::fwrite(buffer, 1, got, out) != got) {
                return false;
            }
        }
        if (std::ferror(made.spill)) {
            return false;
        }
        page += data + "</script>\n";
    } else {
        page += "<script id=\"report-data\" type=\"application/json\">" + data + "</script>\n";
    }
    page += page_end(assets::report_js);
    return out == nullptr || std::fwrite(page.data(), 1, page.size(), out) == page.size();
}

}  // namespace

bool report_page(const report_input& input, std::string& page) {
    return make_page(input, page, nullptr, nullptr);
}

report_strokes::report_strokes() : state_(std::make_unique<report_strokes_state>()) {}

report_strokes::~report_strokes() = default;

bool report_strokes::make(const report_input& input) {
    state_ = std::make_unique<report_strokes_state>();
    return make_strokes(input, true, *state_);
}

report_status write_report_page(const report_input& input, std::FILE* out, report_strokes* made) {
    std::string staging;
    errno = 0;
    if (make_page(input, staging, out, made != nullptr ? made->state_.get() : nullptr)) {
        return report_status::ok;
    }
    return std::ferror(out) ? report_status::write_failed : report_status::read_failed;
}

std::string report_page(const report_input& input) {
    std::string page;
    report_page(input, page);
    return page;
}

}  // namespace workbench
