// The input is read as a list of steps. Most steps emit frames of a moving
// finger (X, Y, SYN_REPORT) at the current velocity and frame interval, one
// or many at once, so that few bytes give long strokes; other steps change
// the velocity, the interval or the position, touch down or up, add a
// further contact, send any event at all, or call a tuning entry point.
// Some frames go through the exported prediction step
// instead of the entry, as a platform caller that runs the prediction
// itself does, with fill counters of its own; a few steps call the exported
// moving-average step on a record of the caller's.
// Each stream starts with the platform's properties and, unless the first
// step says otherwise, a touch-down.
#include "touch_stream.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <linux/input-event-codes.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pipeline/startup.h"
#include "quillon_host/log_sink.h"
#include "prediction/prediction_state.h"
#include "quillon.h"
#include "quillon_host/properties.h"

namespace fuzz {
namespace {

run_outcome* collecting = nullptr;

int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int64_t wrapped_distance(int32_t a, int32_t b) {
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return d < 0 ? -static_cast<int64_t>(d) : d;
}

int32_t any_or_small(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegral<int32_t>()
                            : in.ConsumeIntegralInRange<int32_t>(-6, 6);
}

float any_float(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            const uint32_t bits = in.ConsumeIntegral<uint32_t>();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;  // NaN, infinities and huge values included
        }
        case 1: return static_cast<float>(in.ConsumeIntegralInRange<int>(-4, 14)) * 0.1f;
        default: return 0.25f;
    }
}

// setQuillonPara with lists exactly as long as the call may read, or null,
// on the heap so that a read past them is caught.
void tune_filter(FuzzedDataProvider& in) {
    int32_t phase = any_or_small(in);
    int32_t point_count = any_or_small(in);
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
        phase = -1;
        point_count = -1;
    }
    const bool within_limits = phase >= 0 && phase <= 3 && point_count >= 0 && point_count <= 4;
    const size_t thresholds = within_limits ? static_cast<size_t>(phase) : 0;
    const size_t weights = within_limits ? static_cast<size_t>(phase * point_count) : 0;
    std::unique_ptr<int32_t[]> velocity(new int32_t[thresholds]);
    std::unique_ptr<float[]> w_velocity(new float[weights]);
    for (size_t i = 0; i < thresholds; ++i) {
        velocity[i] = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>()
                                       : in.ConsumeIntegralInRange<int32_t>(0, 12) * 5;
    }
    for (size_t i = 0; i < weights; ++i) {
        w_velocity[i] = any_float(in);
    }
    const bool null_velocity = in.ConsumeIntegralInRange<int>(0, 5) == 0;
    const bool null_weights = in.ConsumeIntegralInRange<int>(0, 5) == 0;
    setQuillonPara(null_velocity ? nullptr : velocity.get(),
                   null_weights ? nullptr : w_velocity.get(), phase, point_count);
}

// The platform's properties, read by the start-up of this stream.
void arrange_properties(FuzzedDataProvider& in) {
    quillon_host::clear_properties();
    const int choice = in.ConsumeIntegralInRange<int>(0, 3);
    if (choice == 0) {
        return;
    }
    quillon_host::set_property("ro.hardware", choice == 3 ? "qh2285" : "qh2284");
    const char* levels[] = {nullptr, "0", "1", "2", "3", "7", " 1", "01"};
    const size_t level = in.ConsumeIntegralInRange<size_t>(0, 8);
    if (level == 8) {
        quillon_host::set_property("sys.input.TouchZephyrLevel", in.ConsumeRandomLengthString(100));
    } else if (levels[level] != nullptr) {
        quillon_host::set_property("sys.input.TouchZephyrLevel", levels[level]);
    }
}

// A double for the moving-average step: any bit pattern, a small decimal,
// or one of the library's own weights.
double any_double(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            const uint64_t bits = in.ConsumeIntegral<uint64_t>();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;  // NaN, infinities, subnormals and huge values included
        }
        case 1: return static_cast<double>(in.ConsumeIntegralInRange<int>(-20, 20)) * 0.1;
        case 2: return static_cast<double>(in.ConsumeIntegral<int32_t>());
        default: return in.ConsumeBool() ? 0.7 : 0.5;
    }
}

bool same_double(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// One step of the exported moving average on a record of the caller's:
// the record keeps its weight, holds a value afterwards, and the result is
// the documented step, the new sample weighed by alpha against the average,
// or `initial` for a record without a value.
void step_moving_average(FuzzedDataProvider& in, run_outcome& outcome) {
    exponential_moving_average ema;
    std::memset(&ema, 0, sizeof ema);
    ema.started = in.ConsumeBool() ? 1 : 0;
    ema.alpha = any_double(in);
    ema.average = any_double(in);
    const double x = any_double(in);
    const double initial = in.ConsumeBool() ? x : any_double(in);
    const exponential_moving_average before = ema;
    const double result = smooth_EMA(x, &ema, initial);
    double expected = initial;
    if (before.started != 0) {
        const double kept = (1.0 - before.alpha) * before.average;
        const double added = x * before.alpha;
        expected = kept + added;
    }
    if (!same_double(result, expected) || !same_double(ema.average, result) || ema.started != 1 ||
        std::memcmp(&ema.alpha, &before.alpha, sizeof ema.alpha) != 0) {
        std::fprintf(stderr,
                     "smooth_EMA(%a, {started %u, alpha %a, average %a}, %a) returned %a, left "
                     "{started %u, alpha %a, average %a}; want %a\n",
                     x, before.started, before.alpha, before.average, initial, result, ema.started,
                     ema.alpha, ema.average, expected);
        std::abort();
    }
    uint64_t bits;
    std::memcpy(&bits, &result, sizeof bits);
    outcome.values.push_back(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    outcome.values.push_back(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}

// A per-frame displacement: still, a pixel of jitter, slow, medium, fast,
// or anything at all.
int32_t any_velocity(FuzzedDataProvider& in) {
    const int32_t sign = in.ConsumeBool() ? -1 : 1;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return 0;
        case 1: return sign;
        case 2: return sign * 2;
        case 3: return sign * in.ConsumeIntegralInRange<int32_t>(3, 12);
        case 4: return sign * in.ConsumeIntegralInRange<int32_t>(12, 80);
        case 5: return sign * in.ConsumeIntegralInRange<int32_t>(80, 600);
        case 6: return sign * in.ConsumeIntegralInRange<int32_t>(600, 100000);
        default: return in.ConsumeIntegral<int32_t>();
    }
}

// A frame interval in microseconds: 1 ms steps up to 31 ms, none, a
// fraction of a millisecond, backwards, or anything at all.
int32_t any_interval(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1: return in.ConsumeIntegralInRange<int32_t>(1, 31) * 1000;
        case 2: return 0;
        case 3: return in.ConsumeIntegralInRange<int32_t>(1, 999);
        case 4: return -in.ConsumeIntegralInRange<int32_t>(1, 20) * 1000;
        default: return in.ConsumeIntegral<int32_t>();
    }
}

class stream {
public:
    stream(FuzzedDataProvider& in, run_outcome& outcome, bool check_bound)
        : in_(in), outcome_(outcome), check_bound_(check_bound) {}

    void run() {
        arrange_properties(in_);
        sec_ = in_.ConsumeBool() ? in_.ConsumeIntegral<int32_t>() : 1000;
        x_ = in_.ConsumeIntegralInRange<int32_t>(0, 4000);
        y_ = in_.ConsumeIntegralInRange<int32_t>(0, 4000);
        if (!in_.ConsumeBool()) {
            emit(EV_ABS, ABS_MT_TRACKING_ID, 0);
            emit(EV_KEY, BTN_TOUCH, 1);
        }
        // Past a few hundred frames a stream reaches nothing new (the corpus
        // covers the same lines and branches cut at 256 frames as whole): it
        // stops there, so that the fuzzer tries many short streams rather
        // than few long ones.
        while (in_.remaining_bytes() > 0 && frames_ < max_frames) {
            step();
        }
    }

private:
    void step() {
        switch (in_.ConsumeIntegralInRange<int>(0, 19)) {
            case 0:
                setZephyrLevel(in_.ConsumeBool() ? in_.ConsumeIntegral<int32_t>()
                                                 : in_.ConsumeIntegralInRange<int32_t>(0, 4));
                break;
            case 1: setQuillonLogEnable(in_.ConsumeIntegral<int32_t>()); break;
            case 2: tune_filter(in_); break;
            case 3: {
                // Any event at all.
                input_event e;
                e.tv_sec = in_.ConsumeIntegral<int32_t>();
                e.tv_usec = in_.ConsumeIntegral<int32_t>();
                e.type = in_.ConsumeIntegral<uint16_t>();
                e.code = in_.ConsumeIntegral<uint16_t>();
                e.value = in_.ConsumeIntegral<int32_t>();
                feed(e);
                break;
            }
            case 4: emit(EV_KEY, BTN_TOUCH, in_.ConsumeIntegralInRange<int32_t>(-1, 2)); break;
            case 5:
                // A further contact, or the key form of the tracking id.
                emit(in_.ConsumeBool() ? EV_ABS : EV_KEY, ABS_MT_TRACKING_ID,
                     in_.ConsumeIntegralInRange<int32_t>(-1, 3));
                break;
            case 6:
                vx_ = any_velocity(in_);
                vy_ = any_velocity(in_);
                break;
            case 7: interval_ = any_interval(in_); break;
            case 8:
                x_ = in_.ConsumeIntegral<int32_t>();
                y_ = in_.ConsumeIntegral<int32_t>();
                break;
            case 9:
                // Speeding up or slowing down by a few pixels a frame.
                ax_ = in_.ConsumeIntegralInRange<int32_t>(-3, 3);
                ay_ = in_.ConsumeIntegralInRange<int32_t>(-3, 3);
                jitter_ = in_.ConsumeIntegralInRange<int32_t>(0, 2);
                break;
            case 10:
            case 11: {
                // A long stretch of the stroke: 4 to 256 frames, the byte's
                // low six bits; the highest byte values send the stretch
                // through the prediction step directly.
                const uint8_t choice = in_.ConsumeIntegral<uint8_t>();
                const int frames = (choice % 64 + 1) * 4;
                const bool direct = choice >= DIRECT_CHOICE;
                for (int i = 0; i < frames; ++i) {
                    frame(3, direct);
                }
                break;
            }
            default: {
                // One frame, its axes the byte's low two bits; the highest
                // byte values send it through the prediction step directly,
                // the caller touching down first for some, or call the
                // moving-average step instead.
                const uint8_t choice = in_.ConsumeIntegral<uint8_t>();
                if (choice >= AVERAGE_CHOICE) {
                    step_moving_average(in_, outcome_);
                    break;
                }
                if (choice >= CALLER_DOWN_CHOICE) {
                    caller_counts_[0] = 0;
                    caller_counts_[1] = 0;
                }
                frame(choice % 4, choice >= DIRECT_CHOICE);
                break;
            }
        }
    }

    // Byte values of the frame steps past those of a frame through the
    // entry (appended, so that older inputs keep their meaning below them).
    static constexpr uint8_t DIRECT_CHOICE = 240;
    static constexpr uint8_t CALLER_DOWN_CHOICE = 248;
    static constexpr uint8_t AVERAGE_CHOICE = 250;

    // One frame: the axes it reports (bit 0 X, bit 1 Y; none reports X
    // alone), then SYN_REPORT.
    void frame(int axes, bool direct = false) {
        ++frames_;
        advance_time(interval_);
        vx_ = wrap_add(vx_, ax_);
        vy_ = wrap_add(vy_, ay_);
        wobble_ = -wobble_;
        if (wobble_ == 0) {
            wobble_ = 1;
        }
        if ((axes & 1) != 0 || axes == 0) {
            x_ = wrap_add(x_, vx_);
            emit(EV_ABS, ABS_MT_POSITION_X, wrap_add(x_, jitter_ * wobble_), direct);
        }
        if ((axes & 2) != 0) {
            y_ = wrap_add(y_, vy_);
            emit(EV_ABS, ABS_MT_POSITION_Y, wrap_add(y_, jitter_ * wobble_), direct);
        }
        emit(EV_SYN, SYN_REPORT, 0, direct);
    }

    void advance_time(int32_t microseconds) {
        int64_t usec = static_cast<int64_t>(usec_) + microseconds;
        int64_t sec = static_cast<int64_t>(sec_) + usec / 1000000;
        usec %= 1000000;
        if (usec < 0) {
            usec += 1000000;
            sec -= 1;
        }
        sec_ = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sec)));
        usec_ = static_cast<int32_t>(usec);
    }

    void emit(uint16_t type, uint16_t code, int32_t value, bool direct = false) {
        input_event e;
        e.tv_sec = sec_;
        e.tv_usec = usec_;
        e.type = type;
        e.code = code;
        e.value = value;
        if (direct) {
            predict_directly(e);
        } else {
            feed(e);
        }
    }

    void feed(input_event e) {
        const input_event sent = e;
        touch_driver_event_filter(&e);
        keep_fields(sent, e);
        follow_caller_lifecycle(sent);
        if (check_bound_) {
            check_prediction(sent, e, false);
        }
    }

    // An event through touch_pointer_prediction, with the caller's own
    // counters, as a platform caller that runs the prediction itself hands
    // each event over: never with a negative counter (the caller touches
    // down first, as the entry only calls with both counters 0 or more).
    // The step advances at most the counter of a coordinate event's axis, by
    // one, and never past the four slots; it leaves any other event alone.
    void predict_directly(input_event e) {
        if (caller_counts_[0] < 0 || caller_counts_[1] < 0) {
            caller_counts_[0] = 0;
            caller_counts_[1] = 0;
        }
        const input_event sent = e;
        const int before[2] = {caller_counts_[0], caller_counts_[1]};
        touch_pointer_prediction(&e, &caller_counts_[0], &caller_counts_[1]);
        keep_fields(sent, e);
        if (sent.code != ABS_MT_POSITION_X && sent.code != ABS_MT_POSITION_Y) {
            if (e.value != sent.value || caller_counts_[0] != before[0] ||
                caller_counts_[1] != before[1]) {
                fail("the prediction step acted on an event that is no coordinate", sent, e);
            }
            return;
        }
        const int axis = sent.code == ABS_MT_POSITION_X ? 0 : 1;
        const int step = caller_counts_[axis] - before[axis];
        if (caller_counts_[1 - axis] != before[1 - axis] || step < 0 || step > 1 ||
            caller_counts_[axis] > 4) {
            std::fprintf(stderr, "the prediction moved the fill counters from %d, %d to %d, %d\n",
                         before[0], before[1], caller_counts_[0], caller_counts_[1]);
            fail("the prediction step broke its fill counters", sent, e);
        }
        if (check_bound_) {
            check_prediction(sent, e, true);
        }
    }

    void keep_fields(const input_event& sent, const input_event& e) {
        if (e.tv_sec != sent.tv_sec || e.tv_usec != sent.tv_usec || e.type != sent.type ||
            e.code != sent.code) {
            fail("the library changed an event field other than its value", sent, e);
        }
        outcome_.values.push_back(e.value);
    }

    // The caller's counters follow the touch lifecycle of the stream as the
    // library's own do: both 0 at a touch-down, -1 when the gesture ends (a
    // lift, a further contact, the key form of the tracking id). Ending them
    // whenever the entry would, whether or not the library is active, keeps
    // them from naming a slot above an empty one.
    void follow_caller_lifecycle(const input_event& sent) {
        if (sent.type == EV_KEY && sent.code == BTN_TOUCH && sent.value == 1) {
            caller_counts_[0] = 0;
            caller_counts_[1] = 0;
        } else if (ends_gesture(sent)) {
            caller_counts_[0] = -1;
            caller_counts_[1] = -1;
        }
    }

    static bool ends_gesture(const input_event& sent) {
        return (sent.code == ABS_MT_TRACKING_ID && sent.value > 0 &&
                (sent.type == EV_ABS || sent.type == EV_KEY)) ||
               (sent.type == EV_KEY && sent.code == BTN_TOUCH && sent.value == 0);
    }

    // The prediction's output, pre_event_value, is the raw value moved by a
    // running average of displacements each bounded by the bound of its
    // moment, with corrections that fall back to the previous output: it
    // stays within the largest bound since the library last cleared the
    // history, when the averages start afresh and the next output is a raw
    // value again. A touch-down resets the averages and the bound but keeps
    // a full history and its last output, which a direct call may have
    // moved by a larger bound than the new one (one in force before the
    // start-up set the device's density), so the largest bound runs on over
    // touch-downs. Only the entry of an active library clears the history;
    // while the library is passive the direct calls still predict, and the
    // bound is then the largest of the whole input. Not so at the ends of
    // the int32 range, where the jitter correction wraps (one below
    // INT32_MIN is INT32_MAX) and the direction correction, comparing signed
    // numbers, then holds the output there while the raw value rises: the
    // check leaves out an axis that had a value beyond +-2^30 since the
    // history was last cleared. A direct call always predicts; an event
    // through the entry only when the entry calls the prediction.
    void check_prediction(const input_event& sent, const input_event& returned, bool direct) {
        if (!direct && device_enabled == 1 && ends_gesture(sent)) {
            for (int axis = 0; axis < 2; ++axis) {
                stroke_bound_[axis] = 0;
                near_int32_ends_[axis] = false;
            }
        }
        for (int axis = 0; axis < 2; ++axis) {
            const int64_t bound = wrapped_distance(MAX_PREDICTED_DISTANCE[axis], 0);
            if (bound > stroke_bound_[axis]) {
                stroke_bound_[axis] = bound;
            }
        }
        const int axis = sent.code == ABS_MT_POSITION_X   ? 0
                         : sent.code == ABS_MT_POSITION_Y ? 1
                                                          : -1;
        if (axis < 0) {
            return;
        }
        if (sent.value > (1 << 30) || sent.value < -(1 << 30)) {
            near_int32_ends_[axis] = true;
        }
        const bool predicted =
            !near_int32_ends_[axis] && (direct || (device_enabled == 1 && predict_count[0] >= 0 &&
                                                   predict_count[1] >= 0 && zephyr_enabled() != 0));
        if (predicted &&
            wrapped_distance(pre_event_value[axis], sent.value) > stroke_bound_[axis]) {
            std::fprintf(stderr, "prediction moved %s from %d to %d, beyond the bound %lld\n",
                         axis == 0 ? "X" : "Y", sent.value, pre_event_value[axis],
                         static_cast<long long>(stroke_bound_[axis]));
            fail("the prediction went beyond its distance bound", sent, returned);
        }
    }

    [[noreturn]] static void fail(const char* what, const input_event& sent,
                                  const input_event& got) {
        std::fprintf(stderr, "%s: sent %d.%06d type %u code %u value %d, got value %d\n", what,
                     sent.tv_sec, sent.tv_usec, sent.type, sent.code, sent.value, got.value);
        std::abort();
    }

    FuzzedDataProvider& in_;
    run_outcome& outcome_;
    bool check_bound_;
    int32_t sec_ = 0;
    int32_t usec_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t vx_ = 3;
    int32_t vy_ = 2;
    int32_t ax_ = 0;
    int32_t ay_ = 0;
    int32_t jitter_ = 0;
    int32_t wobble_ = 1;
    int32_t interval_ = 8000;
    static constexpr int max_frames = 256;
    int frames_ = 0;
    int64_t stroke_bound_[2] = {0, 0};
    bool near_int32_ends_[2] = {false, false};
    // The fill counters of a caller that runs the prediction itself.
    int caller_counts_[2] = {-1, -1};
};

// The hash of the messages is not instrumented for coverage: it is no
// branch of the library's, and its comparisons would cost more than the
// library.
#if defined(__clang__)
#define QUILLON_NOT_COVERED __attribute__((no_sanitize("coverage")))
#else
#define QUILLON_NOT_COVERED
#endif

QUILLON_NOT_COVERED uint64_t fnv1a(uint64_t hash, const void* bytes, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ p[i]) * 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

void collect_messages_into(run_outcome* outcome) {
    collecting = outcome;
}

QUILLON_NOT_COVERED void message_to_outcome(void*, int priority, const char* tag,
                                            const char* text) {
    if (collecting == nullptr) {
        return;
    }
    uint64_t hash =
        collecting->message_hash == 0 ? 0xcbf29ce484222325ull : collecting->message_hash;
    hash = fnv1a(hash, &priority, sizeof priority);
    hash = fnv1a(hash, tag, std::strlen(tag) + 1);
    hash = fnv1a(hash, text, std::strlen(text) + 1);
    collecting->message_hash = hash;
    ++collecting->message_count;
}

void receive_messages() {
    quillon_host::log_receiver receiver;
    receiver.choose = [](void*, int, const char*, const char*) {
        return collecting != nullptr ? quillon_host::log_wants::text
                                     : quillon_host::log_wants::nothing;
    };
    receiver.text = &message_to_outcome;
    quillon_host::set_log_receiver(receiver);
}

void run_touch_stream(const uint8_t* data, size_t size, run_outcome& outcome, bool check_bound) {
    FuzzedDataProvider in(data, size);
    stream(in, outcome, check_bound).run();
}

}  // namespace fuzz
