/*
 * Builds the strokes of the first finger from two interleaved inputs: the events, through
 * on_event, and the library's messages, through on_log or directly through note_prediction and
 * set_prediction. Messages set the state in force (following or not and why, prediction and
 * latency), and each position event copies that state into pending_. flush_positions turns pending
 * positions into samples once it is clear which contact they belong to, and end_stroke hands the
 * stroke to the writer or keeps it in the run. finish comes last and moves the run out, so the
 * builder is spent after it.
 */
#include "run_data/run_builder.h"

#include <utility>

#include "run_data/log_lines.h"

namespace workbench {
namespace {

enum : uint16_t { syn_report = 0, syn_mt_report = 2 };
enum : uint16_t { ev_syn = 0, ev_key = 1, ev_abs = 3 };
enum : uint16_t { btn_touch = 330 };
enum : uint16_t { mt_slot = 47, mt_x = 53, mt_y = 54, mt_tracking_id = 57 };

void set_axis(point& p, int axis, int32_t value) {
    (axis == 0 ? p.x : p.y) = value;
}

}  // namespace

// A null writer means that finished strokes are held in run_ itself.
run_builder::run_builder(std::string label, double pixel_density, run_writer* writer)
    : writer_(writer) {
    run_.label = std::move(label);
    run_.pixel_density = pixel_density;
}

// Changes here reach later positions through the copies on_event takes; only a touch-down also
// reaches back, to the current frame.
void run_builder::on_lifecycle(std::string_view text) {
    lifecycle_fields fields;
    switch (parse_lifecycle_message(text, fields)) {
        case lifecycle_message::touch_down:
            traced_ = true;
            following_ = true;
            // The positions of this frame before its BTN_TOUCH 1 pass unchanged
            // as the first samples of the gesture would: they belong to it.
            for (position& p : pending_) {
                p.engaged = true;
            }
            // Positions of this frame may already have been flushed into the open stroke, so they
            // are corrected there too, along with the counts add_position kept.
            if (open_) {
                stroke& s = stroke_;
                bool all = true;
                for (sample& x : s.samples) {
                    if (!x.engaged && x.frame == frame_) {
                        x.engaged = true;
                        ++s.engagement.filtered;
                        s.engagement.predicted += x.prediction_on ? 1 : 0;
                    }
                    all = all && x.engaged;
                }
                // The cause goes only when no idle sample is left; an earlier frame the library
                // missed keeps it.
                if (all) {
                    s.engagement.cause = idle_cause::none;
                }
            }
            break;
        case lifecycle_message::touch_up:
            traced_ = true;
            if (!following_) {
                break;  // already idle: the reset only clears what is clear
            }
            // The last event header tells the two ends apart: a key event with code 57 gives
            // key_57, anything else counts as a lift.
            following_ = false;
            // After BTN_TOUCH 0 the finger has lifted: a stroke after it without
            // a touch-down is one the library never saw begin.
            cause_ = header_type_ == ev_key && header_code_ == mt_tracking_id
                         ? idle_cause::key_57
                         : idle_cause::no_touch_down;
            cause_frame_ = frame_;
            break;
        case lifecycle_message::further_contact:
            traced_ = true;
            if (!following_) {
                break;
            }
            following_ = false;
            cause_ = idle_cause::further_contact;
            cause_frame_ = frame_;
            break;
        case lifecycle_message::event_header:
            header_type_ = fields.type;
            header_code_ = fields.code;
            break;
        case lifecycle_message::passing_through:
            traced_ = true;
            following_ = false;
            // Only the first such message records the failure, though one may come for each event.
            if (cause_ != idle_cause::startup_failed) {
                cause_ = idle_cause::startup_failed;
                run_.startup_failure =
                    startup_error_.empty() ? std::string("start-up failed") : startup_error_;
            }
            break;
        // Kept until passing_through reports the failure, which then uses it as the reason.
        case lifecycle_message::startup_error: startup_error_ = std::string(text); break;
        case lifecycle_message::init_success:
            set_prediction(fields.enabled, fields.latency_ms);
            break;
        case lifecycle_message::output_trace: traced_ = true; break;
        case lifecycle_message::other: break;
    }
}

void run_builder::on_log(std::string_view text) {
    on_lifecycle(text);
    double latency = 0;
    bool on = false;
    int axis = 0;
    int32_t value = 0;
    if (parse_zephyr_level_message(text, latency, on)) {
        set_prediction(on, latency);
    } else if (parse_prediction_trace(text, axis, value)) {
        note_prediction(axis, value);
    }
}

// The value waits for the next position event of its axis, which takes it; a second value before
// that event replaces the first.
void run_builder::note_prediction(int axis, int32_t value) {
    if (axis != 0 && axis != 1) {
        return;
    }
    has_noted_[axis] = true;
    noted_[axis] = value;
    run_.has_prediction_output = true;
}

void run_builder::set_prediction(bool on, double latency_ms) {
    prediction_on_ = on;
    latency_ms_ = latency_ms;
}

void run_builder::on_event(int64_t time_us, uint16_t type, uint16_t code, int32_t value_in,
                           int32_t value_out) {
    ++run_.events;
    if (value_in != value_out) {
        ++run_.changed_events;
    }
    // SYN_MT_REPORT closes one contact's block. Only the first block of a frame belongs to the
    // followed finger, so positions are flushed when block_ is still 0.
    if (type == ev_syn && code == syn_mt_report) {
        older_protocol_ = true;
        if (block_ == 0) {
            flush_positions();
        }
        ++block_;
    } else if (type == ev_syn && code == syn_report) {
        // With no block closed in this frame, its positions are still pending. The flush must
        // precede the next test, as it sets frame_had_position_.
        if (block_ == 0) {
            flush_positions();
        }
        if (older_protocol_ && open_ && !frame_had_position_) {
            end_stroke();  // the first contact is no longer listed: it lifted
        }
        if (mixed_frame_ && open_) {
            ++stroke_.engagement.mixed_contact_frames;
        }
        mixed_frame_ = false;
        ++frame_;
        block_ = 0;
        frame_had_position_ = false;
        axis_in_frame_[0] = axis_in_frame_[1] = false;
    } else if (type == ev_key && code == btn_touch) {
        touch_key_seen_ = true;
        if (value_in == 1 && !open_) {
            begin_stroke(current_slot_);
        } else if (value_in == 0) {
            // Flushed before the end, since end_stroke drops whatever is still pending.
            flush_positions();
            end_stroke();
        }
    } else if (type == ev_abs && code == mt_slot) {
        current_slot_ = value_in;
    } else if (type == ev_abs && code == mt_tracking_id) {
        tracking_ids_seen_ = true;
        // With a stroke open only its own slot counts, so a second finger in another slot neither
        // ends nor renames it.
        const bool first_contact = block_ == 0 && (!open_ || current_slot_ == primary_slot_);
        if (!first_contact) {
            return;
        }
        if (value_in < 0) {
            flush_positions();
            end_stroke();
            return;
        }
        if (open_ && stroke_has_id_ && value_in != stroke_id_) {
            // Another contact took the place of the stroke's finger; what this
            // block brought so far belongs to the new one.
            std::vector<position> kept;
            // end_stroke clears pending_, so the new contact's positions are moved aside first.
            // With stroke id 5 open, an id 6 in the same slot ends that stroke and starts another
            // with them.
            kept.swap(pending_);
            end_stroke();
            pending_.swap(kept);
        }
        if (!open_) {
            begin_stroke(current_slot_);
        }
        // A stroke opened by BTN_TOUCH or by a position has no id yet and takes the first that
        // comes.
        if (!stroke_has_id_) {
            stroke_has_id_ = true;
            stroke_id_ = value_in;
        }
    } else if (type == ev_abs && (code == mt_x || code == mt_y)) {
        ++run_.position_events;
        const int axis = code == mt_x ? 0 : 1;
        const int32_t predicted = has_noted_[axis] ? noted_[axis] : value_in;
        // Cleared once used, so that an event without a prediction of its own falls back to its
        // raw value.
        has_noted_[axis] = false;
        if (block_ == 0 && (!open_ || current_slot_ == primary_slot_)) {
            // The state is copied now, because messages before the flush may already change it for
            // later events.
            pending_.push_back(position{time_us, axis, current_slot_, value_in, value_out,
                                        predicted, prediction_on_, latency_ms_, following_, cause_,
                                        cause_frame_});
        } else if (block_ > 0 && following_) {
            mixed_frame_ = true;
        }
    }
}

// The settling can be known only here, as a trace or a BTN_TOUCH may come late in the stream. With
// a writer run_.strokes is empty, and the writer does the settling from how.
run run_builder::finish() {
    flush_positions();
    end_stroke();
    const stroke_settling how = settling();
    if (writer_ != nullptr) {
        written_ = writer_->finish(run_, how) && written_;
    }
    for (stroke& s : run_.strokes) {
        settle(s, how);
    }
    return std::move(run_);
}

stroke_settling run_builder::settling() const {
    stroke_settling how;
    // Nothing told the library's state: every sample counts as filtered.
    how.untraced = !traced_;
    how.no_touch_key = !touch_key_seen_;
    return how;
}

// A stroke starts from the slot's last raw position, because a device need not repeat an unchanged
// axis. If slot 0 was left at 412, 900 and the new stroke sends only X 415, its sample is 415,
// 900.
void run_builder::begin_stroke(int32_t slot) {
    open_ = true;
    primary_slot_ = slot;
    stroke_has_id_ = false;
    stroke_first_frame_ = frame_;
    stroke_.samples.clear();
    stroke_.engagement = stroke_engagement{};
    // The map's entries stay where they are: the stroke's positions write
    // through this pointer without a lookup each.
    primary_memory_ = &slots_[slot];
    const slot_memory& memory = *primary_memory_;
    for (int axis = 0; axis < 2; ++axis) {
        known_[axis] = memory.known[axis];
        set_axis(current_.raw, axis, memory.raw[axis]);
        set_axis(current_.output, axis, memory.raw[axis]);
        set_axis(current_.predicted, axis, memory.raw[axis]);
    }
}

// Does nothing without an open stroke, so callers need not check. A stroke with no samples is
// dropped.
void run_builder::end_stroke() {
    if (!open_) {
        return;
    }
    open_ = false;
    pending_.clear();
    if (stroke_.samples.empty()) {
        return;
    }
    if (writer_ != nullptr) {
        // Once the library's state was traced and a BTN_TOUCH seen, the
        // end of the run leaves the stroke as it is.
        written_ = writer_->add(stroke_, traced_ && touch_key_seen_) && written_;
    } else {
        run_.strokes.push_back(stroke_);
    }
}

void run_builder::flush_positions() {
    if (pending_.empty()) {
        return;
    }
    if (!open_) {
        if (tracking_ids_seen_ && !older_protocol_) {
            pending_.clear();  // a finger whose contact began before the stream
            return;
        }
        // Without tracking ids, or with the older protocol, a position alone is enough to open a
        // stroke.
        begin_stroke(pending_.front().slot);
    }
    for (const position& p : pending_) {
        add_position(p);
    }
    pending_.clear();
    frame_had_position_ = true;
}

void run_builder::add_position(const position& p) {
    // If X 10 and X 11 come with no report between, the second starts a new frame instead of
    // overwriting the first.
    if (axis_in_frame_[p.axis]) {
        // A second value of an axis without SYN_REPORT between: a new frame.
        ++frame_;
        axis_in_frame_[0] = axis_in_frame_[1] = false;
    }
    axis_in_frame_[p.axis] = true;
    set_axis(current_.raw, p.axis, p.raw);
    set_axis(current_.output, p.axis, p.output);
    set_axis(current_.predicted, p.axis, p.predicted);
    known_[p.axis] = true;
    slot_memory& memory = *primary_memory_;
    memory.raw[p.axis] = p.raw;
    memory.known[p.axis] = true;
    // No sample is made until both axes are known; the value is already in the slot's memory and
    // counts from then on.
    if (!known_[0] || !known_[1]) {
        return;
    }
    current_.time_us = p.time_us;
    current_.frame = frame_;
    current_.prediction_on = p.prediction_on;
    current_.latency_ms = p.latency_ms;
    current_.engaged = p.engaged;
    stroke& s = stroke_;
    stroke_engagement& e = s.engagement;
    if (p.engaged) {
        ++e.filtered;
        e.predicted += p.prediction_on ? 1 : 0;
    } else if (e.cause == idle_cause::none) {
        e.cause = p.cause;
        // Counted from the stroke's first frame: with a stroke from frame 40, a cause at frame 43
        // gives 3, and one at frame 12, before the stroke, gives 0.
        e.cause_frame =
            p.cause_frame > stroke_first_frame_ ? p.cause_frame - stroke_first_frame_ : 0;
    }
    s.samples.push_back(current_);
}

}  // namespace workbench
