// The replay loop: each event line of a recording goes through the
// library's entry point, the way the platform's input reader hands over
// its raw events, and is written out with the value the library left.
#ifndef QUILLON_REPLAY_REPLAY_H
#define QUILLON_REPLAY_REPLAY_H

#include <cstdio>

namespace replay {

// Reads the recording from `input` (an open descriptor) and writes to
// `output`. Stops at the first line that cannot be read, with a message
// "quillon-replay: NAME:LINE: what is wrong" on standard error, and writes
// nothing for that line. Returns the exit status: 0, or 1 on bad input.
int replay_stream(int input, const char* input_name, std::FILE* output);

}  // namespace replay

#endif
