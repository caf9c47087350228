// Two platform units, one including the kernel's input header before
// quillon.h and one after it; each runs an X coordinate event stamped
// sec.usec through the library and returns it as the library left it.
#ifndef QUILLON_TEST_HEADER_CONSUMERS_H
#define QUILLON_TEST_HEADER_CONSUMERS_H

#include <cstdint>

input_event kernel_header_first(int32_t sec, int32_t usec, int32_t x);
input_event library_header_first(int32_t sec, int32_t usec, int32_t x);

#endif
