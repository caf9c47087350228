// The replay loop: each event of a recording goes through the library's
// entry point, the way the platform's input reader hands over its raw
// events, and is written out with the value the library left, in the
// recording's own form.
#ifndef QUILLON_REPLAY_REPLAY_H
#define QUILLON_REPLAY_REPLAY_H

#include <cstdio>
#include <string>
#include <string_view>

#include "forms/recording_form.h"
#include "replay_step.h"

namespace replay {

// Reads the recording from `input` (an open descriptor), tells its form
// from its content and writes to `output` (null: nothing is written).
// Stops at the first line that cannot be read, with a message
// "quillon-replay: NAME:LINE: what is wrong" on standard error, and writes
// nothing for that line. Returns the exit status: 0, or 1 on bad input.
// `total` is the size of the input in bytes when known (for the progress
// line), and `form`, when not null, receives the form found.
int replay_stream(int input, const char* input_name, std::FILE* output, run_context& context,
                  recording_form* form = nullptr);

// The forms, each reading from the reader's current place. A line-based
// form goes through the one line loop with its reader and writer; a form
// read whole replays itself.
class line_reader;
int replay_lines(line_reader& reader, const char* input_name, std::FILE* output,
                 run_context& context, const line_form& form);
// Reads the rest of the stream into memory first.
int replay_document(line_reader& reader, const char* input_name, std::FILE* output,
                    run_context& context, const document_form& form);

// "quillon-replay: NAME:LINE: message" on standard error; returns 1.
int report_line_error(const char* input_name, long line, const std::string& message);
// The next line of the recording; false at its end (status 0) or after a
// line that cannot be read was reported (status 1).
bool next_line(line_reader& reader, const char* input_name, std::string_view& line,
               bool& newline, int& status);
// Writes `text` to `output` (when not null); false with a message when it cannot.
bool write_out(std::FILE* output, const std::string& text);

}  // namespace replay

#endif
