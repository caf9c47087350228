// What a replayed run leaves for the workbench: per stroke of the first
// finger, the raw coordinate, the library's output and the prediction's
// output over time, with the prediction latency in force and the counts of
// the whole stream.
#ifndef QUILLON_WORKBENCH_MODEL_H
#define QUILLON_WORKBENCH_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace workbench {

struct point {
    int32_t x = 0;
    int32_t y = 0;
};

// One position event (X or Y) of the stroke's finger. Each coordinate holds
// both axes as they stood after this event: the axis of the event takes its
// new value, the other keeps the value of its last event.
struct sample {
    int64_t time_us = 0;         // event time stamp, microseconds
    uint32_t frame = 0;          // frame number in the run: the samples of one frame share it
    point raw;                   // as the recording gives it
    point output;                // as the library left it
    point predicted;             // the prediction's output; the raw value where it did not run
    bool prediction_on = false;  // the prediction was switched on for this event
    double latency_ms = 30.0;    // prediction latency in force for this event
    bool engaged = true;         // the library was following the finger: it filtered this event
};

// Why the library did not follow a stroke, or stopped following it, as its
// own messages and the stream tell.
enum class idle_cause : uint8_t {
    none,             // it followed the whole stroke
    startup_failed,   // the start-up failed: the library passes every event through
    no_touch_key,     // the recording has no BTN_TOUCH, so no gesture ever begins
    no_touch_down,    // the stroke began without a BTN_TOUCH 1 since the last end
    further_contact,  // a tracking id above 0 disabled the filter until the next touch-down
    key_57,           // a key event with code 57 ended the gesture like a touch-up
};

struct stroke_engagement {
    uint32_t filtered = 0;                // samples the library filtered
    uint32_t predicted = 0;               // of them, those with the prediction on
    idle_cause cause = idle_cause::none;  // for the first sample it did not filter
    uint32_t cause_frame = 0;             // frame of the stroke (from 0) at which that cause came
    // Frames where the older protocol listed several contacts while the
    // library was following: it took their X and Y as one finger's.
    uint32_t mixed_contact_frames = 0;
};

struct stroke {
    std::vector<sample> samples;  // in the order the events came
    stroke_engagement engagement;
};

struct run {
    std::string label;           // what the run is called in tables and the report
    double pixel_density = 146;  // panel pixels per centimetre, from the device record
    std::vector<stroke> strokes;
    uint64_t events = 0;                 // every event replayed
    uint64_t position_events = 0;        // X and Y events, of any finger
    uint64_t changed_events = 0;         // events whose value the library changed
    bool has_prediction_output = false;  // the prediction's output was reported
    std::string startup_failure;         // the library's message when its start-up failed
    uint64_t other_device_events = 0;    // events of other devices, written through unchanged
    double recorded_density = 0;  // px/cm from the recording's own device description; 0: none
};

// The strokes of a run read one at a time, in order, from the start again
// when asked: a run that is not held whole.
class stroke_reader {
public:
    virtual ~stroke_reader() = default;
    virtual uint64_t strokes() const = 0;
    // Whether a stroke follows the `read` strokes read since the start: a
    // reader of a run still being written waits until it knows.
    virtual bool more(uint64_t read) { return read < strokes(); }
    virtual bool restart() = 0;
    // The next stroke; false after the last or when it does not read.
    virtual bool next(stroke& s) = 0;
    // To the stroke numbered `index` (from 0), which next() then reads;
    // false when there is none.
    virtual bool seek(uint64_t index) {
        if (!restart()) {
            return false;
        }
        stroke skipped;
        for (uint64_t i = 0; i < index; ++i) {
            if (!next(skipped)) {
                return false;
            }
        }
        return index < strokes();
    }
    // A second reader of the same strokes, at the first stroke, that reads
    // on its own (another thread may use it while this one reads); null
    // when there can be none.
    virtual std::unique_ptr<stroke_reader> clone() const { return nullptr; }
};

}  // namespace workbench

#endif
