// The workbench's temporary files (values beyond a block of a summary's,
// the report page's data while the page is written): in TMPDIR (or /tmp),
// without a name where the file system makes one, otherwise unlinked at
// once, so that nothing stays behind however the process ends.
#ifndef QUILLON_WORKBENCH_SPILL_FILE_H
#define QUILLON_WORKBENCH_SPILL_FILE_H

#include <cstdio>

namespace workbench {

// An open file for reading and writing; null when none can be made.
std::FILE* spill_file();

}  // namespace workbench

#endif
