// The input is read as a list of steps. Most steps emit frames of a moving
// finger (X, Y, SYN_REPORT) at the current velocity and frame interval, one
// or many at once, so that few bytes give long strokes; other steps change
// the velocity, the interval or the position, touch down or up, add a
// further contact, send any event at all, or call a tuning entry point.
// Each stream starts with the platform's properties and, unless the first
// step says otherwise, a touch-down.
#include "touch_stream.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pipeline/startup.h"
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
    return in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(-6, 6);
}

float any_float(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            const uint32_t bits = in.ConsumeIntegral<uint32_t>();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return value;  // NaN, infinities and huge values included
        }
        case 1:
            return static_cast<float>(in.ConsumeIntegralInRange<int>(-4, 14)) * 0.1f;
        default:
            return 0.25f;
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
    setQuillonPara(null_velocity ? nullptr : velocity.get(), null_weights ? nullptr : w_velocity.get(),
                   phase, point_count);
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

// A per-frame displacement: still, a pixel of jitter, slow, medium, fast,
// or anything at all.
int32_t any_velocity(FuzzedDataProvider& in) {
    const int32_t sign = in.ConsumeBool() ? -1 : 1;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            return 0;
        case 1:
            return sign;
        case 2:
            return sign * 2;
        case 3:
            return sign * in.ConsumeIntegralInRange<int32_t>(3, 12);
        case 4:
            return sign * in.ConsumeIntegralInRange<int32_t>(12, 80);
        case 5:
            return sign * in.ConsumeIntegralInRange<int32_t>(80, 600);
        case 6:
            return sign * in.ConsumeIntegralInRange<int32_t>(600, 100000);
        default:
            return in.ConsumeIntegral<int32_t>();
    }
}

// A frame interval in microseconds: 1 ms steps up to 31 ms, none, a
// fraction of a millisecond, backwards, or anything at all.
int32_t any_interval(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1:
            return in.ConsumeIntegralInRange<int32_t>(1, 31) * 1000;
        case 2:
            return 0;
        case 3:
            return in.ConsumeIntegralInRange<int32_t>(1, 999);
        case 4:
            return -in.ConsumeIntegralInRange<int32_t>(1, 20) * 1000;
        default:
            return in.ConsumeIntegral<int32_t>();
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
        while (in_.remaining_bytes() > 0) {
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
            case 1:
                setQuillonLogEnable(in_.ConsumeIntegral<int32_t>());
                break;
            case 2:
                tune_filter(in_);
                break;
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
            case 4:
                emit(EV_KEY, BTN_TOUCH, in_.ConsumeIntegralInRange<int32_t>(-1, 2));
                break;
            case 5:
                // A further contact, or the key form of the tracking id.
                emit(in_.ConsumeBool() ? EV_ABS : EV_KEY, ABS_MT_TRACKING_ID,
                     in_.ConsumeIntegralInRange<int32_t>(-1, 3));
                break;
            case 6:
                vx_ = any_velocity(in_);
                vy_ = any_velocity(in_);
                break;
            case 7:
                interval_ = any_interval(in_);
                break;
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
                // A long stretch of the stroke.
                const int frames = in_.ConsumeIntegralInRange<int>(1, 64) * 4;
                for (int i = 0; i < frames; ++i) {
                    frame(3);
                }
                break;
            }
            default:
                frame(in_.ConsumeIntegralInRange<int>(0, 3));
                break;
        }
    }

    // One frame: the axes it reports (bit 0 X, bit 1 Y; none reports X
    // alone), then SYN_REPORT.
    void frame(int axes) {
        advance_time(interval_);
        vx_ = wrap_add(vx_, ax_);
        vy_ = wrap_add(vy_, ay_);
        wobble_ = -wobble_;
        if (wobble_ == 0) {
            wobble_ = 1;
        }
        if ((axes & 1) != 0 || axes == 0) {
            x_ = wrap_add(x_, vx_);
            emit(EV_ABS, ABS_MT_POSITION_X, wrap_add(x_, jitter_ * wobble_));
        }
        if ((axes & 2) != 0) {
            y_ = wrap_add(y_, vy_);
            emit(EV_ABS, ABS_MT_POSITION_Y, wrap_add(y_, jitter_ * wobble_));
        }
        emit(EV_SYN, SYN_REPORT, 0);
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

    void emit(uint16_t type, uint16_t code, int32_t value) {
        input_event e;
        e.tv_sec = sec_;
        e.tv_usec = usec_;
        e.type = type;
        e.code = code;
        e.value = value;
        feed(e);
    }

    void feed(input_event e) {
        const input_event sent = e;
        touch_driver_event_filter(&e);
        if (e.tv_sec != sent.tv_sec || e.tv_usec != sent.tv_usec || e.type != sent.type ||
            e.code != sent.code) {
            fail("the library changed an event field other than its value", sent, e);
        }
        outcome_.values.push_back(e.value);
        if (check_bound_) {
            check_prediction(sent, e);
        }
    }

    // The prediction's output, pre_event_value, is the raw value moved by a
    // running average of displacements each bounded by the bound of its
    // moment, with corrections that only fall back to earlier outputs: it
    // stays within the largest bound of the stroke. Not so at the ends of
    // the int32 range, where the jitter correction wraps (one below
    // INT32_MIN is INT32_MAX) and the direction correction, comparing signed
    // numbers, then holds the output there while the raw value rises: the
    // check leaves out an axis that had a value beyond +-2^30 since its
    // history was last cleared.
    void check_prediction(const input_event& sent, const input_event& returned) {
        if (sent.type == EV_KEY && sent.code == BTN_TOUCH && sent.value == 1) {
            for (int axis = 0; axis < 2; ++axis) {
                stroke_bound_[axis] = 0;
            }
        }
        const bool clears_history =
            (sent.code == ABS_MT_TRACKING_ID && sent.value > 0 &&
             (sent.type == EV_ABS || sent.type == EV_KEY)) ||
            (sent.type == EV_KEY && sent.code == BTN_TOUCH && sent.value == 0);
        if (clears_history) {
            near_int32_ends_[0] = false;
            near_int32_ends_[1] = false;
        }
        for (int axis = 0; axis < 2; ++axis) {
            const int64_t bound = wrapped_distance(MAX_PREDICTED_DISTANCE[axis], 0);
            if (bound > stroke_bound_[axis]) {
                stroke_bound_[axis] = bound;
            }
        }
        const int axis = sent.code == ABS_MT_POSITION_X ? 0 : sent.code == ABS_MT_POSITION_Y ? 1 : -1;
        if (axis < 0) {
            return;
        }
        if (sent.value > (1 << 30) || sent.value < -(1 << 30)) {
            near_int32_ends_[axis] = true;
        }
        const bool predicted = !near_int32_ends_[axis] && device_enabled == 1 &&
                               predict_count[0] >= 0 && predict_count[1] >= 0 &&
                               zephyr_enable.load() != 0;
        if (predicted && wrapped_distance(pre_event_value[axis], sent.value) > stroke_bound_[axis]) {
            std::fprintf(stderr, "prediction moved %s from %d to %d, beyond the bound %lld\n",
                         axis == 0 ? "X" : "Y", sent.value, pre_event_value[axis],
                         static_cast<long long>(stroke_bound_[axis]));
            fail("the prediction went beyond its distance bound", sent, returned);
        }
    }

    [[noreturn]] static void fail(const char* what, const input_event& sent, const input_event& got) {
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
    int64_t stroke_bound_[2] = {0, 0};
    bool near_int32_ends_[2] = {false, false};
};

uint64_t fnv1a(uint64_t hash, const void* bytes, size_t size) {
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

void message_to_outcome(void*, int priority, const char* tag, const char* text) {
    if (collecting == nullptr) {
        return;
    }
    uint64_t hash = collecting->message_hash == 0 ? 0xcbf29ce484222325ull : collecting->message_hash;
    hash = fnv1a(hash, &priority, sizeof priority);
    hash = fnv1a(hash, tag, std::strlen(tag) + 1);
    hash = fnv1a(hash, text, std::strlen(text) + 1);
    collecting->message_hash = hash;
    ++collecting->message_count;
}

void run_touch_stream(const uint8_t* data, size_t size, run_outcome& outcome, bool check_bound) {
    FuzzedDataProvider in(data, size);
    stream(in, outcome, check_bound).run();
}

}  // namespace fuzz
