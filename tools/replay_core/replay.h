// The replay loop: each event of a recording goes through the library's
// entry point, the way the platform's input reader hands over its raw
// events, and is written out with the value the library left, in the
// recording's own form.
#ifndef QUILLON_REPLAY_REPLAY_H
#define QUILLON_REPLAY_REPLAY_H

#include <cstdio>

#include "forms/recording_form.h"
#include "replay_core/replay_step.h"

namespace replay {

// Reads the recording from `input` (an open descriptor), tells its form
// from its content and writes to `output` (null: nothing is written).
// Stops at the first line that cannot be read, with a message
// "quillon-replay: NAME:LINE: what is wrong" on standard error, and writes
// nothing for that line. Returns the exit status: 0, or 1 on bad input.
// `form`, when not null, receives the form found.
int replay_stream(int input, const char* input_name, std::FILE* output, run_context& context,
                  recording_form* form = nullptr);

// The two replays of the forms, each reading from the reader's current
// place: the line loop, with a line-based form's reader and writer, and the
// replay of a form read whole.
class line_reader;
int replay_lines(line_reader& reader, const char* input_name, std::FILE* output,
                 run_context& context, const line_form& form);
// Reads the rest of the stream into memory first.
int replay_document(line_reader& reader, const char* input_name, std::FILE* output,
                    run_context& context, const document_form& form);

}  // namespace replay

#endif
