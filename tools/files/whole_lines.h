// How the tool's standard output and standard error are buffered. To files
// and pipes they go out in 64 KiB blocks (one write per line costs more
// than the replay of the line); to a terminal the messages go out line by
// line. When both streams go to one file or pipe (`> out 2>&1`,
// `2>&1 | ...`), each block is cut after its last whole line and the rest
// goes out with the next block, so that a line of one stream never lands
// inside a line of the other; the streams still go out block by block, in
// the order their blocks fill.
#ifndef QUILLON_FILES_WHOLE_LINES_H
#define QUILLON_FILES_WHOLE_LINES_H

namespace replay {

// Keeps a closed standard input, output or error from being reused by a
// file the tool opens (which would then be read as the input, or take the
// output): each closed one is taken by /dev/null opened for reading only,
// so that reading it finds nothing and writing it fails as before. False
// when standard input was closed. First thing in main.
bool reserve_standard_descriptors();

// Once, at the start of main, before anything is written.
void buffer_standard_streams();

// Writes out what the streams hold, a line cut short at a block's end
// included; for a child run about to _exit.
void flush_standard_streams();

}  // namespace replay

#endif
