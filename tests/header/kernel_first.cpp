// A platform unit as the input reader is written: the kernel's input
// header, then the library's.
#include <linux/input.h>

#include "quillon.h"

#include "header/consumers.h"

input_event kernel_header_first(int32_t sec, int32_t usec, int32_t x) {
    struct input_event e;
    quillon_set_event_time(e, sec, usec);
    e.type = EV_ABS;
    e.code = ABS_MT_POSITION_X;
    e.value = x;
    touch_driver_event_filter(&e);
    return e;
}
