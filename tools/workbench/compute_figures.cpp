#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "workbench/figure_table.h"
#include "workbench/figures.h"

namespace workbench {

namespace {

// One stroke's frames and the parts of it the library filtered; the
// figures see only the parts.
struct stroke_parts {
    std::vector<stroke_frames> whole{1};
    std::vector<stroke_frames> parts;

    void of(const stroke& s) {
        whole[0] = frames_of(s);
        parts = engaged_parts(whole);
    }
};

// A pass over the strokes whose reading goes on a thread of its own, a few
// strokes ahead of `each`, which sees each stroke's filtered parts in
// order: a later pass of the lag search reads the whole run again for a
// little work per frame. False when a stroke did not read, or (in
// `started`) when no thread could be had, with nothing seen.
class read_ahead {
public:
    bool pass(stroke_reader& strokes, const std::function<void(const stroke_parts&)>& each,
              bool& started) {
        started = false;
        if (!strokes.restart()) {
            return false;
        }
        std::thread reader;
        try {
            reader = std::thread([&] { read_all(strokes); });
        } catch (const std::system_error&) {
            return false;
        }
        started = true;
        bool whole = true;
        for (uint64_t i = 0;; ++i) {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [&] { return read_ > i || over_; });
            if (read_ <= i) {
                whole = ok_;
                break;
            }
            stroke_parts& slot = slots_[i % slot_count];
            hold.unlock();
            each(slot);
            hold.lock();
            seen_ = i + 1;
            changed_.notify_all();
        }
        reader.join();
        return whole;
    }

private:
    static constexpr uint64_t slot_count = 4;

    void read_all(stroke_reader& strokes) {
        stroke s;
        uint64_t i = 0;
        bool ok = true;
        for (; strokes.more(i); ++i) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                changed_.wait(hold, [&] { return i < seen_ + slot_count; });
            }
            if (!strokes.next(s)) {
                ok = false;
                break;
            }
            slots_[i % slot_count].of(s);
            std::lock_guard<std::mutex> hold(lock_);
            read_ = i + 1;
            changed_.notify_all();
        }
        ok = ok && i == strokes.strokes();
        std::lock_guard<std::mutex> hold(lock_);
        ok_ = ok;
        over_ = true;
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    stroke_parts slots_[slot_count];
    uint64_t read_ = 0;  // strokes read into the slots
    uint64_t seen_ = 0;  // strokes handed to `each`
    bool over_ = false;
    bool ok_ = false;
};

}  // namespace

namespace {

// Gatherers that go over the strokes together, from readers of their own.
struct strand {
    strand(const figure_context& c, bool other_run) : context(c), reads_other_run(other_run) {}

    figure_context context;  // with this strand's readers
    bool reads_other_run;    // some gatherer takes the run without the prediction
    std::vector<std::unique_ptr<figure_gatherer>> gatherers;
    bool read = true;  // every stroke read back
    bool kept = true;  // every value kept
};

// The strand's passes over the strokes and its gatherers' figures into
// `out` (each writes fields of its own).
void gather(strand& st, run_figures& out) {
    stroke_reader& strokes = st.context.strokes;
    stroke_reader* const theirs_from = st.reads_other_run ? st.context.without_prediction : nullptr;
    // The runs' stroke counts are compared once the strokes were read: a
    // run still being written tells its count only at its end.
    bool matched = theirs_from != nullptr && theirs_from->restart();

    stroke s;
    stroke their_stroke;
    stroke_parts mine;
    stroke_parts theirs;
    std::vector<stroke_frames> other_parts;
    stroke_stills stills(st.context.settings, st.context.header.pixel_density);
    // One pass over the strokes: `each` sees every stroke with its parts.
    const auto pass = [&](const std::function<void()>& each) {
        if (!strokes.restart()) {
            return false;
        }
        uint64_t i = 0;
        for (; strokes.more(i); ++i) {
            if (!strokes.next(s)) {
                return false;
            }
            mine.of(s);
            each();
        }
        return i == strokes.strokes();
    };
    st.read = pass([&] {
        const stroke_frames& frames = mine.whole[0];
        if (matched) {
            matched = theirs_from->next(their_stroke);
            if (matched) {
                theirs.whole[0] = frames_of(their_stroke);
                matched = theirs.whole[0].size() == frames.size();
            }
            if (matched) {
                other_parts = engaged_parts(mine.whole, theirs.whole);
            }
        }
        stills.next_stroke(mine.parts);
        const figure_stroke handed{s, frames, mine.parts, matched ? &other_parts : nullptr, stills};
        for (const std::unique_ptr<figure_gatherer>& g : st.gatherers) {
            g->add(handed);
        }
    });
    if (!st.read) {
        return;
    }
    matched = matched && theirs_from->strokes() == strokes.strokes();
    for (;;) {
        std::vector<figure_gatherer*> again;
        for (const std::unique_ptr<figure_gatherer>& g : st.gatherers) {
            if (g->end_pass()) {
                again.push_back(g.get());
            }
        }
        if (again.empty()) {
            break;
        }
        const auto again_on = [&](const stroke_parts& parts) {
            for (const stroke_frames& part : parts.parts) {
                for (figure_gatherer* g : again) {
                    g->add_again(part);
                }
            }
        };
        bool started = false;
        read_ahead ahead;
        st.read = ahead.pass(strokes, again_on, started);
        if (!started) {
            st.read = pass([&] { again_on(mine); });
        }
        if (!st.read) {
            return;
        }
    }
    for (const std::unique_ptr<figure_gatherer>& g : st.gatherers) {
        st.kept = g->result(out, matched) && st.kept;
    }
}

}  // namespace

// The figures are gathered stroke by stroke, family by family (the table
// of figure_table.cpp), so that only one stroke's frames are held at a
// time (per strand); a family that needs the strokes again (the lag
// search) gets a pass of its own over them. The run without the
// prediction is read beside the run, stroke for stroke: its figure needs
// its strokes to match the run's frame for frame.
//
// The shares worth a thread (the lag search, each error) read the strokes
// on a thread of their own, from readers of their own, when the readers
// can be cloned and the thread starts; the others, and those that get no
// reader or thread, go over the strokes together on this thread. Each
// share sums exactly as it would beside the others, so the figures are
// the same either way.
bool compute_figures(const run& header, stroke_reader& strokes, const figure_settings& settings,
                     stroke_reader* without_prediction, size_t pool_block, run_figures& out) {
    const figure_context context{header, settings, pool_block, strokes, without_prediction};
    strand here(context, false);
    std::vector<std::unique_ptr<strand>> apart;
    std::vector<std::unique_ptr<stroke_reader>> readers;  // the apart strands'
    for (const figure_family* family : figure_families()) {
        for (size_t k = 0; k < family->share_count; ++k) {
            const figure_share& share = family->shares[k];
            std::unique_ptr<stroke_reader> mine;
            std::unique_ptr<stroke_reader> theirs;
            if (share.apart != nullptr && share.apart(context)) {
                mine = strokes.clone();
                if (mine != nullptr && share.reads_other_run) {
                    theirs = without_prediction->clone();
                    if (theirs == nullptr) {
                        mine.reset();
                    }
                }
            }
            if (mine == nullptr) {
                here.gatherers.push_back(share.gatherer(here.context));
                here.reads_other_run = here.reads_other_run || share.reads_other_run;
                continue;
            }
            const figure_context own{header, settings, pool_block, *mine, theirs.get()};
            apart.push_back(std::make_unique<strand>(own, share.reads_other_run));
            apart.back()->gatherers.push_back(share.gatherer(apart.back()->context));
            readers.push_back(std::move(mine));
            readers.push_back(std::move(theirs));
        }
    }

    run_figures f;
    std::vector<std::thread> threads(apart.size());
    for (size_t k = 0; k < apart.size(); ++k) {
        strand* const st = apart[k].get();
        try {
            threads[k] = std::thread([st, &f] { gather(*st, f); });
        } catch (const std::system_error&) {
            // No thread: the strand reads on this one, before the others.
            gather(*st, f);
        }
    }
    gather(here, f);
    bool read = here.read;
    bool kept = here.kept;
    for (size_t k = 0; k < apart.size(); ++k) {
        if (threads[k].joinable()) {
            threads[k].join();
        }
        read = read && apart[k]->read;
        kept = kept && apart[k]->kept;
    }
    if (!read) {
        return false;
    }
    out = f;
    return kept;
}

namespace {

// The run is in memory already: the pools hold every value.
constexpr size_t whole_pool = static_cast<size_t>(-1);

}  // namespace

run_figures compute_figures(const run& r, const figure_settings& settings,
                            const run* without_prediction) {
    run_strokes mine(r);
    run_figures f;
    if (without_prediction != nullptr) {
        run_strokes theirs(*without_prediction);
        compute_figures(r, mine, settings, &theirs, whole_pool, f);
    } else {
        compute_figures(r, mine, settings, nullptr, whole_pool, f);
    }
    return f;
}

run_figures compute_figures(const run& r, const figure_settings& settings,
                            stroke_reader& without_prediction) {
    run_strokes mine(r);
    run_figures f;
    compute_figures(r, mine, settings, &without_prediction, whole_pool, f);
    return f;
}

}  // namespace workbench
