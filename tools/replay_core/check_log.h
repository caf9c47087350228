// quillon-replay --check-log FILE: the raw events and host calls rebuilt
// from a device's logcat capture (forms/logcat.h) replayed through the host
// build of the library, with the device record and platform the capture's
// start-up shows, and every message of the replay compared with the
// device's, in order. The capture is read as a stream and replayed as it
// comes, holding only the messages not yet compared; the check stops at
// the first difference.
#ifndef QUILLON_REPLAY_CHECK_LOG_H
#define QUILLON_REPLAY_CHECK_LOG_H

#include <string>

namespace replay {

// Prints "agrees: N events, M messages" and returns 0; prints the first
// difference with its line in the capture and returns 1 (a message the
// capture lacks is told as missing, with the line where it was expected);
// returns 2 after "quillon-replay: FILE[:LINE]: what" on standard error when
// the capture cannot be checked: it cannot be read, is not a capture,
// cannot be rebuilt, or holds nothing to check (no message of the library,
// no trace of an event, or the traces filtered out by priority). "-" is
// standard input.
int check_log(const std::string& path);

}  // namespace replay

#endif
