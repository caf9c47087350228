// Host stand-in for the platform's system properties; values are set through
// quillon_host/properties.h.
#ifndef QUILLON_HOST_CUTILS_PROPERTIES_H
#define QUILLON_HOST_CUTILS_PROPERTIES_H

#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value of `key` (or `default_value` when it is unset or empty)
// into `value`, at most PROPERTY_VALUE_MAX - 1 characters and a terminating
// NUL; returns the length copied (0 and an empty value when there is
// neither a value nor a default).
int property_get(const char* key, char* value, const char* default_value);

#ifdef __cplusplus
}
#endif

#endif
