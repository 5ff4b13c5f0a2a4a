// Careful reads of bus values.
#include "message_read.h"

namespace linuxmenu {

// Reads and skips the values of a message in step with sd-bus's own read position. The typed
// readers look at the coming variant's signature here, which moves nothing, then enter, read and
// leave that variant or skip it whole. True from them means only that the message can be read on.
// *matched says whether the value was set, and counts only after true.
std::string VariantContents(sd_bus_message* m) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(m, &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT || !contents) return "";
  return contents;
}

namespace {

// Reads a variant of the one basic type wanted into value; skips any other.
template <typename T>
bool ReadVariantBasic(sd_bus_message* m, char type, T* value, bool* matched) {
  const char signature[2] = {type, 0};
  *matched = VariantContents(m) == signature;
  if (!*matched) return sd_bus_message_skip(m, "v") >= 0;
  return sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, signature) > 0 &&
         sd_bus_message_read_basic(m, type, value) > 0 && sd_bus_message_exit_container(m) >= 0;
}

}  // namespace

bool ReadVariantString(sd_bus_message* m, std::string* value, bool* matched) {
  // The text belongs to the message, so it is copied into *value to outlive it.
  const char* s = nullptr;
  if (!ReadVariantBasic(m, SD_BUS_TYPE_STRING, &s, matched)) return false;
  if (*matched) *value = s;
  return true;
}

bool ReadVariantBool(sd_bus_message* m, bool* value, bool* matched) {
  // sd-bus stores a boolean as an int; a bool's address would be written past its end.
  int b = 0;
  if (!ReadVariantBasic(m, SD_BUS_TYPE_BOOLEAN, &b, matched)) return false;
  if (*matched) *value = b != 0;
  return true;
}

bool ReadVariantInt32(sd_bus_message* m, std::int32_t* value, bool* matched) {
  return ReadVariantBasic(m, SD_BUS_TYPE_INT32, value, matched);
}

bool ReadVariantPair(sd_bus_message* m, std::uint32_t* first, std::uint32_t* second, bool* matched) {
  *matched = VariantContents(m) == "(uu)";
  if (!*matched) return sd_bus_message_skip(m, "v") >= 0;
  return sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "(uu)") > 0 &&
         sd_bus_message_read(m, "(uu)", first, second) > 0 && sd_bus_message_exit_container(m) >= 0;
}

bool ReadVariantDictionary(sd_bus_message* m, const std::function<bool(const std::string& key)>& readValue) {
  if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}") <= 0) return false;
  int r;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &key) <= 0) return false;
    // Leaving the entry fails unless readValue has consumed the whole variant, so it must skip the
    // keys that it does not want.
    if (!readValue(key) || sd_bus_message_exit_container(m) < 0) return false;
  }
  // Entering gives 0 after the last entry (at once for an empty dictionary) and a negative errno
  // on a broken message.
  return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

bool SkipRest(sd_bus_message* m) {
  for (;;) {
    int r = sd_bus_message_at_end(m, 0);
    if (r < 0) return false;
    if (r > 0) return true;
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, &type, &contents) <= 0) return false;
    // A container is skipped by its full signature, a basic value by its type.
    std::string signature;
    // The peeked contents lack the container's own marks: a{sv} comes as type 'a' with "{sv}",
    // (uu) as a struct with "uu".
    if (type == SD_BUS_TYPE_ARRAY) signature = std::string("a") + contents;
    else if (type == SD_BUS_TYPE_STRUCT) signature = std::string("(") + contents + ")";
    else if (type == SD_BUS_TYPE_DICT_ENTRY) signature = std::string("{") + contents + "}";
    else signature = std::string(1, type);
    if (sd_bus_message_skip(m, signature.c_str()) < 0) return false;
  }
}

}  // namespace linuxmenu
