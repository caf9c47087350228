// Compiled with the platform's own log and property headers (the Linux
// ports', with bionic's property limits from host/bionic/), never with the
// stand-ins.
#include <android/log.h>
#include <cutils/properties.h>

#include <typeinfo>

#include "platform_declarations.h"

platform_declarations platform_header_declarations() {
#include "declarations.inc"
}
