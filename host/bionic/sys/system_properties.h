// The one bionic header the platform's cutils/properties.h includes, for
// building the device library against a Linux port of libcutils: the name
// and value limits of a system property, nothing else.
#ifndef QUILLON_BIONIC_SYS_SYSTEM_PROPERTIES_H
#define QUILLON_BIONIC_SYS_SYSTEM_PROPERTIES_H

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

#endif
