#include "strokes.h"

#include <cmath>
#include <cstdint>

namespace quillon_bench {
namespace {

constexpr int32_t frame_us = 8000;
constexpr int32_t panel_width = 1080;
constexpr int32_t panel_height = 2400;

// A small fixed-seed generator, so that every run replays the same events.
struct noise {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // A whole number in [-amplitude, amplitude].
    int32_t pixels(int32_t amplitude) {
        const uint32_t span = static_cast<uint32_t>(2 * amplitude + 1);
        return static_cast<int32_t>(next() % span) - amplitude;
    }
};

int32_t clamp(int32_t v, int32_t high) {
    return v < 0 ? 0 : (v > high ? high : v);
}

// Writes frames as the kernel's input core would: only values that changed
// are reported, a frame without any change is not sent.
struct frame_writer {
    std::vector<input_event>* out;
    int64_t time_us;
    int32_t last_x = -1;
    int32_t last_y = -1;

    void emit(uint16_t type, uint16_t code, int32_t value) {
        input_event e;
        quillon_set_event_time(e, static_cast<int32_t>(time_us / 1000000),
                               static_cast<int32_t>(time_us % 1000000));
        e.type = type;
        e.code = code;
        e.value = value;
        out->push_back(e);
    }

    void touch_down(int32_t tracking_id, int32_t x, int32_t y) {
        emit(EV_ABS, ABS_MT_TRACKING_ID, tracking_id);
        emit(EV_ABS, ABS_MT_POSITION_X, x);
        emit(EV_ABS, ABS_MT_POSITION_Y, y);
        emit(EV_KEY, BTN_TOUCH, 1);
        emit(EV_SYN, SYN_REPORT, 0);
        last_x = x;
        last_y = y;
    }

    void move(int32_t x, int32_t y) {
        const bool x_changed = x != last_x;
        const bool y_changed = y != last_y;
        if (x_changed) {
            emit(EV_ABS, ABS_MT_POSITION_X, x);
        }
        if (y_changed) {
            emit(EV_ABS, ABS_MT_POSITION_Y, y);
        }
        if (x_changed || y_changed) {
            emit(EV_SYN, SYN_REPORT, 0);
        }
        last_x = x;
        last_y = y;
    }

    void touch_up() {
        emit(EV_ABS, ABS_MT_TRACKING_ID, -1);
        emit(EV_KEY, BTN_TOUCH, 0);
        emit(EV_SYN, SYN_REPORT, 0);
    }

    // The next frame, 8 ms on, give or take up to 250 us of interrupt latency.
    void next_frame(noise& n) { time_us += frame_us + n.pixels(250); }
};

// A position along a path, sampled per frame.
using path = void (*)(int frame, double* x, double* y);

void drag_path(int frame, double* x, double* y) {
    // 0.45 px/ms across, 0.25 px/ms down: about 3.5 cm/s at 146 px/cm.
    const double t_ms = frame * 8.0;
    *x = 200.0 + 0.45 * t_ms;
    *y = 600.0 + 0.25 * t_ms;
}

void fling_path(int frame, double* x, double* y) {
    // Upwards, the speed rising evenly to 10 px/ms (about 70 cm/s) within
    // 120 ms and held until the finger lifts.
    const double t_ms = frame * 8.0;
    const double ramp_ms = 120.0;
    const double peak = 10.0;
    const double travelled = t_ms < ramp_ms ? 0.5 * peak / ramp_ms * t_ms * t_ms
                                            : 0.5 * peak * ramp_ms + peak * (t_ms - ramp_ms);
    *x = 540.0 + 0.08 * travelled;
    *y = 2000.0 - travelled;
}

void hold_path(int, double* x, double* y) {
    *x = 700.0;
    *y = 1300.0;
}

void stroke(frame_writer& w, noise& n, int32_t tracking_id, path p, int frames, int32_t amplitude) {
    double x = 0.0;
    double y = 0.0;
    p(0, &x, &y);
    w.touch_down(tracking_id, clamp(static_cast<int32_t>(std::lround(x)), panel_width - 1),
                 clamp(static_cast<int32_t>(std::lround(y)), panel_height - 1));
    for (int f = 1; f < frames; ++f) {
        w.next_frame(n);
        p(f, &x, &y);
        const int32_t nx = static_cast<int32_t>(std::lround(x)) + n.pixels(amplitude);
        const int32_t ny = static_cast<int32_t>(std::lround(y)) + n.pixels(amplitude);
        w.move(clamp(nx, panel_width - 1), clamp(ny, panel_height - 1));
    }
    w.next_frame(n);
    w.touch_up();
    // The finger is away for a while before the next stroke.
    w.time_us += 150000;
}

struct stroke_kind {
    path p;
    int frames;
    int32_t amplitude;
};

constexpr stroke_kind drag = {drag_path, 75, 1};
constexpr stroke_kind fling = {fling_path, 24, 1};
constexpr stroke_kind hold = {hold_path, 90, 2};

event_stream make(const char* name, std::initializer_list<stroke_kind> kinds) {
    event_stream s;
    s.name = name;
    noise n{0x2545F491u};
    // Times far from zero, so the seconds roll over inside strokes.
    frame_writer w{&s.events, 86400LL * 1000000 + 999000};
    int32_t tracking_id = 40;
    for (const stroke_kind& k : kinds) {
        stroke(w, n, tracking_id++, k.p, k.frames, k.amplitude);
    }
    return s;
}

}  // namespace

std::vector<event_stream> touch_streams() {
    return {
        make("mix", {drag, fling, hold}),
        make("drag", {drag}),
        make("fling", {fling}),
        make("hold", {hold}),
    };
}

event_stream without_touch_keys(const event_stream& stream) {
    event_stream idle;
    idle.name = stream.name;
    for (const input_event& e : stream.events) {
        if (!(e.type == EV_KEY && e.code == BTN_TOUCH)) {
            idle.events.push_back(e);
        }
    }
    return idle;
}

size_t coordinate_events(const event_stream& stream) {
    size_t n = 0;
    for (const input_event& e : stream.events) {
        n += (e.code == ABS_MT_POSITION_X || e.code == ABS_MT_POSITION_Y) ? 1 : 0;
    }
    return n;
}

}  // namespace quillon_bench
