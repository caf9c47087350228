// The stand-in headers declare what a consumer may call as the platform's
// headers do: the same calls with the same types, the same priorities,
// buffers and property limit.
#include <android/log.h>
#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <typeinfo>

#include "host/platform/platform_declarations.h"

// Only where the platform's headers are installed.
#ifdef QUILLON_PLATFORM_HEADERS_FOUND
namespace {

platform_declarations stand_in_declarations(){
#include "host/platform/declarations.inc"
}

TEST(StandInHeaders, DeclareAsThePlatformsHeadersDo) {
    const platform_declarations platform = platform_header_declarations();
    const platform_declarations stand_in = stand_in_declarations();
    EXPECT_EQ(stand_in.call_types, platform.call_types);
    EXPECT_EQ(stand_in.constants, platform.constants);
}

}  // namespace
#endif
