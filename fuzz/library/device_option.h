// The touch device a fuzzing process runs against, chosen once per process
// from the environment variable QUILLON_FUZZ_DEVICE:
//   default (or unset)   the replay tool's default record
//   absent               "/dev/touch" cannot be opened
//   ioctl-error          the parameter ioctl fails
//   record:F0,F1,...F16  the 17 record fields given
//   seed:N               17 fields drawn once from N: enabled most of the
//                        time, densities up to tens of thousands, rows that
//                        sum to 100 or not, thresholds rising or not
#ifndef QUILLON_FUZZ_DEVICE_OPTION_H
#define QUILLON_FUZZ_DEVICE_OPTION_H

#include <string>

namespace fuzz {

// Installs the device in the host touch driver; false with a message when
// the option cannot be read.
bool install_device_option(const char* option, std::string& error);

}  // namespace fuzz

#endif
