// The workbench's temporary files (values beyond a block of a summary's,
// the report page's data while the page is written): the tools' temporary
// files (files/temporary_file.h), in TMPDIR or /tmp, without a name where
// the file system makes one, otherwise unlinked at once.
#ifndef QUILLON_WORKBENCH_SPILL_FILE_H
#define QUILLON_WORKBENCH_SPILL_FILE_H

#include <cstdio>

namespace workbench {

// An open file for reading and writing; null when none can be made.
std::FILE* spill_file();

}  // namespace workbench

#endif
