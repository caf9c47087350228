// What a unit sees of the log and property calls through the headers it
// was compiled with: the calls' types and the constants' values, so that
// the stand-in headers can be held against the platform's own.
#ifndef QUILLON_TEST_PLATFORM_DECLARATIONS_H
#define QUILLON_TEST_PLATFORM_DECLARATIONS_H

#include <string>
#include <vector>

struct platform_declarations {
    std::vector<std::string> call_types;  // "name: type", demangled where the host can
    std::vector<std::pair<std::string, long>> constants;
};

// Through the platform's headers (a unit of their own).
platform_declarations platform_header_declarations();

#endif
