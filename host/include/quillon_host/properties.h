// System properties on the host.
#ifndef QUILLON_HOST_PROPERTIES_H
#define QUILLON_HOST_PROPERTIES_H

#include <string>

namespace quillon_host {

// Sets a property; a value longer than 91 characters is cut there, as the
// platform keeps at most PROPERTY_VALUE_MAX - 1.
void set_property(const std::string& name, const std::string& value);
void clear_property(const std::string& name);
void clear_properties();

}  // namespace quillon_host

#endif
