// The device record for the host touch driver, read from a text file: 17
// whitespace-separated decimal integers in record order (enable, pixel
// density, weight rows 0 to 2 with four weights each, thresholds 0 to 2).
#ifndef QUILLON_REPLAY_PARAMS_FILE_H
#define QUILLON_REPLAY_PARAMS_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tuning/device_record.h"

namespace replay {

constexpr int record_fields = RECORD_FIELDS;

// What the reader takes at most: a longer file or token is refused
// (a device such as /dev/zero would otherwise be read for ever).
constexpr unsigned long params_file_max_bytes = 64 * 1024;
constexpr size_t params_token_max_chars = 64;

// False with a one-line message ("FILE:LINE: what is wrong", or
// "FILE: what is wrong" when the file cannot be read at all).
bool read_params_file(const std::string& path, int32_t fields[record_fields], std::string& error);

}  // namespace replay

#endif
