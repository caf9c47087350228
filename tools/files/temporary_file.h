// Temporary files of the tool (the copy of an input that cannot be read
// twice, the runs handed over by the workbench's child processes): in the
// folder TMPDIR names, /tmp without it, and removed from it at once, so
// that nothing stays behind however the tool ends.
#ifndef QUILLON_REPLAY_TEMPORARY_FILE_H
#define QUILLON_REPLAY_TEMPORARY_FILE_H

#include <cstdio>
#include <string>

namespace replay {

// An open, already unlinked file for reading and writing; null with a
// message when it cannot be made.
std::FILE* open_temporary_file(std::string& error);

// The folder they are made in: TMPDIR, or /tmp.
std::string temporary_folder();

}  // namespace replay

#endif
