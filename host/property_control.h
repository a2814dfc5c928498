// Control of the properties stand-in. property_get answers from memory first,
// then from the file named by the environment variable KORVANE_PROPERTIES
// ("key=value" lines), then from the environment variable of the key's name.
#pragma once

namespace host {

// nullptr unsets the key in memory.
void property_set(const char* key, const char* value);
void property_reset();

}  // namespace host
