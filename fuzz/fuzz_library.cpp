// libFuzzer target: drives the library through its exported entry points
// with a device record, properties, tuning calls and an event stream all
// taken from the input. Any crash, sanitizer report or read or write outside
// the library's tables is a fault.
//
// The start-up runs once per process, on the first event, so the device
// record and the properties come from the first input a process runs; run
// the fuzzer in fork mode (-fork=N) so that each job is a fresh process.
#include <fuzzer/FuzzedDataProvider.h>
#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "quillon.h"
#include "quillon_host/log_sink.h"
#include "quillon_host/properties.h"
#include "quillon_host/touch_driver.h"

namespace {

// Touches every byte of a message, so that formatting faults show.
void discard_message(void* context, int priority, const char* tag, const char* text) {
    size_t* total = static_cast<size_t*>(context);
    *total += static_cast<size_t>(priority) + std::strlen(tag) + std::strlen(text);
}

size_t message_bytes = 0;
bool platform_arranged = false;

void arrange_platform(FuzzedDataProvider& in) {
    quillon_host::set_log_sink(&discard_message, &message_bytes);
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
            break;
        case 1:
            quillon_host::touch_set_mode(quillon_host::touch_mode::ioctl_error);
            break;
        case 2: {
            // Any 17 integers.
            int32_t fields[quillon_host::TOUCH_RECORD_FIELDS];
            for (int32_t& field : fields) {
                field = in.ConsumeIntegral<int32_t>();
            }
            quillon_host::touch_set_record(fields);
            break;
        }
        default: {
            // The default record with a few fields replaced, so that most
            // processes get past the start-up.
            int32_t fields[quillon_host::TOUCH_RECORD_FIELDS];
            std::memcpy(fields, quillon_host::default_touch_record, sizeof fields);
            const int changes = in.ConsumeIntegralInRange<int>(0, 3);
            for (int i = 0; i < changes; ++i) {
                const int index = in.ConsumeIntegralInRange<int>(1, quillon_host::TOUCH_RECORD_FIELDS - 1);
                fields[index] = in.ConsumeIntegral<int32_t>();
            }
            quillon_host::touch_set_record(fields);
            break;
        }
    }
    if (in.ConsumeBool()) {
        quillon_host::set_property("ro.hardware", "qh2284");
        if (in.ConsumeBool()) {
            quillon_host::set_property("sys.input.TouchZephyrLevel", in.ConsumeRandomLengthString(100));
        }
    }
}

int32_t wrap_times_ten(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) * 10u);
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

// setQuillonPara with tables exactly as long as the call may read, or null.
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
    // Heap arrays of exactly that length (a zero length still gives a
    // distinct pointer), so that a read past them is caught.
    std::unique_ptr<int32_t[]> velocity(new int32_t[thresholds]);
    std::unique_ptr<float[]> w_velocity(new float[weights]);
    for (size_t i = 0; i < thresholds; ++i) {
        velocity[i] = wrap_times_ten(any_or_small(in));
    }
    for (size_t i = 0; i < weights; ++i) {
        w_velocity[i] = any_float(in);
    }
    const bool null_velocity = in.ConsumeIntegralInRange<int>(0, 5) == 0;
    const bool null_weights = in.ConsumeIntegralInRange<int>(0, 5) == 0;
    setQuillonPara(null_velocity ? nullptr : velocity.get(), null_weights ? nullptr : w_velocity.get(),
                   phase, point_count);
}

const uint16_t interesting_codes[] = {ABS_MT_POSITION_X, ABS_MT_POSITION_Y, ABS_MT_TRACKING_ID,
                                     BTN_TOUCH,         SYN_REPORT,        ABS_MT_TOUCH_MAJOR,
                                     ABS_MT_SLOT};
const uint16_t interesting_types[] = {EV_SYN, EV_KEY, EV_ABS, EV_REL, EV_MSC};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (!platform_arranged) {
        platform_arranged = true;
        arrange_platform(in);
    }
    int32_t sec = in.ConsumeIntegral<int32_t>();
    int32_t usec = in.ConsumeIntegralInRange<int32_t>(0, 999999);
    int32_t x = in.ConsumeIntegralInRange<int32_t>(0, 4000);
    int32_t y = in.ConsumeIntegralInRange<int32_t>(0, 4000);
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
            case 0:
                setZephyrLevel(any_or_small(in));
                break;
            case 1:
                setQuillonLogEnable(in.ConsumeIntegral<int32_t>());
                break;
            case 2:
                tune_filter(in);
                break;
            case 3: {
                // Any event at all.
                input_event e;
                e.tv_sec = in.ConsumeIntegral<int32_t>();
                e.tv_usec = in.ConsumeIntegral<int32_t>();
                e.type = in.ConsumeIntegral<uint16_t>();
                e.code = in.ConsumeIntegral<uint16_t>();
                e.value = in.ConsumeIntegral<int32_t>();
                touch_driver_event_filter(&e);
                break;
            }
            default: {
                // A plausible event: time moving on (or back, or not at all,
                // or wrapping), coordinates moving by small or huge steps.
                const int step = in.ConsumeIntegralInRange<int>(0, 9);
                if (step < 6) {
                    usec += step * 4000;
                } else if (step == 6) {
                    usec -= 8000;
                } else if (step == 7) {
                    sec = static_cast<int32_t>(static_cast<uint32_t>(sec) + in.ConsumeIntegral<uint32_t>());
                }
                if (usec >= 1000000) {
                    usec -= 1000000;
                    sec = static_cast<int32_t>(static_cast<uint32_t>(sec) + 1u);
                } else if (usec < 0) {
                    usec += 1000000;
                    sec = static_cast<int32_t>(static_cast<uint32_t>(sec) - 1u);
                }
                input_event e;
                e.tv_sec = sec;
                e.tv_usec = usec;
                e.type = interesting_types[in.ConsumeIntegralInRange<size_t>(0, 4)];
                e.code = interesting_codes[in.ConsumeIntegralInRange<size_t>(0, 6)];
                if (e.code == ABS_MT_POSITION_X || e.code == ABS_MT_POSITION_Y) {
                    int32_t& axis_value = e.code == ABS_MT_POSITION_X ? x : y;
                    axis_value = static_cast<int32_t>(static_cast<uint32_t>(axis_value) +
                                                      static_cast<uint32_t>(any_or_small(in)) * 3u);
                    e.value = axis_value;
                } else if (e.code == BTN_TOUCH) {
                    e.value = in.ConsumeIntegralInRange<int32_t>(-1, 2);
                } else {
                    e.value = any_or_small(in);
                }
                touch_driver_event_filter(&e);
                break;
            }
        }
    }
    return 0;
}
