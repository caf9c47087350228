#include "workbench/spill_file.h"

#include <string>

#include "files/temporary_file.h"

namespace workbench {

std::FILE* spill_file() {
    std::string unused;  // the callers say what the file was for
    return replay::open_temporary_file(unused);
}

}  // namespace workbench
