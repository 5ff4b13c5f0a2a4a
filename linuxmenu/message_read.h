// Reading the values of a bus message that another program wrote: a value of
// the wrong type is passed over, not trusted, and every read says whether it
// worked, so that an odd answer costs a skipped value and never a crash.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <string>

namespace linuxmenu {

// The signature of the variant that comes next ("" when the next value is no variant).
std::string VariantContents(sd_bus_message* m);
// Reads a variant that holds a string into *value; one of another type is skipped. False on a broken message.
bool ReadVariantString(sd_bus_message* m, std::string* value, bool* matched);
// Reads a variant that holds a boolean; one of another type is skipped.
bool ReadVariantBool(sd_bus_message* m, bool* value, bool* matched);
// Reads a variant that holds a 32-bit integer; one of another type is skipped.
bool ReadVariantInt32(sd_bus_message* m, std::int32_t* value, bool* matched);
// Reads a variant that holds a pair of 32-bit unsigned numbers; one of another type is skipped.
bool ReadVariantPair(sd_bus_message* m, std::uint32_t* first, std::uint32_t* second, bool* matched);
// Walks a dictionary of variants (a{sv}, not yet entered): readValue gets each
// key with the message at its variant, and reads or skips that variant.
// False on a broken message or when readValue returns false.
bool ReadVariantDictionary(sd_bus_message* m, const std::function<bool(const std::string& key)>& readValue);
// Skips what is left of the container that is open, so that it can be left.
bool SkipRest(sd_bus_message* m);

}  // namespace linuxmenu
