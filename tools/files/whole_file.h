// A small input read whole into memory: a panel model, a truth CSV, a file
// of human strokes.
#ifndef QUILLON_FILES_WHOLE_FILE_H
#define QUILLON_FILES_WHOLE_FILE_H

#include <string>

namespace replay {

// The bytes of `path` ("-": standard input) in `text`; false with
// "PATH: cannot open: ..." or "PATH: cannot read: ..." in `error`.
bool read_whole_file(const std::string& path, std::string& text, std::string& error);

}  // namespace replay

#endif
