// How a piece of input is shown inside a one-line error message.
#ifndef QUILLON_REPLAY_QUOTE_H
#define QUILLON_REPLAY_QUOTE_H

#include <string>
#include <string_view>

namespace replay {

// The text in single quotes, bytes outside printable ASCII written as \xNN
// so that the message stays on one line; long text is cut with "...".
std::string quoted(std::string_view text);

}  // namespace replay

#endif
