// One call of a case's function on an event, in the form the instruction
// counter of the ARM build recognises (see qemu/insn_count.c); on other
// builds a plain call (callgrind there counts the function by its name).
#ifndef QUILLON_BENCH_COUNTED_CALL_H
#define QUILLON_BENCH_COUNTED_CALL_H

#include "cases.h"

#if defined(__arm__)
extern "C" void quillon_counted_call(input_event* event, quillon_bench::event_call call);
#endif

namespace quillon_bench {

inline void counted_call(event_call call, input_event* event) {
#if defined(__arm__)
    quillon_counted_call(event, call);
#else
    call(event);
#endif
}

}  // namespace quillon_bench

#endif
