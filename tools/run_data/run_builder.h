// Builds a run from the events of a replay, one event at a time, as each
// leaves the library: splits the stream into strokes of the first finger
// and records its raw and output coordinates.
//
// A stroke begins with BTN_TOUCH 1 or a tracking id of 0 or more; it ends
// with BTN_TOUCH 0, the tracking id -1 in the stroke's slot, a change of the
// tracking id of the first contact, or (in the older protocol, where each
// frame lists every contact between SYN_MT_REPORTs) a frame without it.
// Streams without tracking ids, and the older protocol, begin a stroke at
// the first position of the first contact.
//
// Whether the library followed the finger comes from its own messages (the
// tool keeps its traces on): " Down" starts its gesture, " Up" and
// " multi-touch disable filter" end it, " not  touch filter" says the
// start-up failed. A run that saw none of them (nor an output trace) counts
// every sample as filtered.
//
// Handed a writer, the builder holds only the open stroke: each stroke goes
// to the writer once it ends, and what only the end of the run tells (the
// settling of run_codec.h) is written with the run's counts.
#ifndef QUILLON_WORKBENCH_RUN_BUILDER_H
#define QUILLON_WORKBENCH_RUN_BUILDER_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "run_data/model.h"
#include "run_data/run_codec.h"

namespace workbench {

class run_builder {
public:
    // With `writer` (begun on its file), the strokes go there as they end
    // and finish() writes the run's counts to it; the run it returns then
    // holds no strokes.
    explicit run_builder(std::string label, double pixel_density = 146,
                         run_writer* writer = nullptr);
    // It points into itself.
    run_builder(const run_builder&) = delete;
    run_builder& operator=(const run_builder&) = delete;

    // Every message the library wrote, in the order written: the prediction
    // level messages and the prediction traces are taken from them.
    void on_log(std::string_view text);
    // The prediction's output for the next event of the axis (0 X, 1 Y).
    void note_prediction(int axis, int32_t value);
    // An output trace ("-X: output:..."), the message on_log would be
    // handed: it shows that the library traces its state.
    void on_output_trace() { traced_ = true; }
    // The prediction level in force from the next event on.
    void set_prediction(bool on, double latency_ms);

    // One event, with the value it came in with and the value the library left.
    void on_event(int64_t time_us, uint16_t type, uint16_t code, int32_t value_in,
                  int32_t value_out);

    // An event of another device, written through without the library.
    void on_other_device_event() { ++run_.other_device_events; }

    // Closes the open stroke and hands over the run.
    run finish();
    // False when a stroke or the counts could not be written to the writer.
    bool handed_over() const { return written_; }

private:
    struct position {
        int64_t time_us;
        int axis;
        int32_t slot;
        int32_t raw;
        int32_t output;
        int32_t predicted;
        bool prediction_on;
        double latency_ms;
        bool engaged;
        idle_cause cause;
        uint32_t cause_frame;
    };
    // Last known coordinates of a slot, to start a stroke whose first frame
    // leaves an axis out because it did not change.
    struct slot_memory {
        int32_t raw[2] = {0, 0};
        bool known[2] = {false, false};
    };

    void begin_stroke(int32_t slot);
    void end_stroke();
    void flush_positions();
    void add_position(const position& p);
    void on_lifecycle(std::string_view text);
    stroke_settling settling() const;

    run run_;
    run_writer* writer_ = nullptr;
    bool written_ = true;
    stroke stroke_;  // the open stroke
    bool open_ = false;
    int32_t current_slot_ = 0;
    int32_t primary_slot_ = 0;
    int32_t block_ = 0;            // contact block of the older protocol within the frame
    bool older_protocol_ = false;  // SYN_MT_REPORT seen
    bool tracking_ids_seen_ = false;
    bool stroke_has_id_ = false;
    int32_t stroke_id_ = 0;
    bool frame_had_position_ = false;
    uint32_t frame_ = 0;
    bool axis_in_frame_[2] = {false, false};
    bool known_[2] = {false, false};
    sample current_;
    std::vector<position> pending_;  // positions of the first contact in this block
    std::map<int32_t, slot_memory> slots_;
    slot_memory* primary_memory_ = nullptr;  // the open stroke's slot in slots_
    bool prediction_on_ = false;
    double latency_ms_ = 30.0;
    // The library's state as its messages tell it.
    bool traced_ = false;                           // a message that shows its state was seen
    bool following_ = false;                        // in a gesture: the filter runs
    idle_cause cause_ = idle_cause::no_touch_down;  // why not, while not following
    uint32_t cause_frame_ = 0;
    int header_type_ = -1;  // the last event header message
    int header_code_ = -1;
    std::string startup_error_;
    bool touch_key_seen_ = false;
    bool mixed_frame_ = false;  // this frame listed another contact while following
    uint32_t stroke_first_frame_ = 0;
    bool has_noted_[2] = {false, false};
    int32_t noted_[2] = {0, 0};
};

}  // namespace workbench

#endif
