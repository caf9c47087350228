// The library's version string: in its start-up message, and printed by the
// host tools' --version.
#ifndef QUILLON_SHARED_VERSION_H
#define QUILLON_SHARED_VERSION_H

#define QUILLON_VERSION "Quillon-zephyr-v2"

#endif
