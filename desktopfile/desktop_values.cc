// The readers of a desktop file's values.
#include "desktop_values.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace desktop_read {

void Fail(const std::string& path, const std::string& what) { throw LoadFault{path, what}; }

// Negative numbers, floats, other kinds and malformed strings all fall through to the last Fail,
// which gives the same message as a value above max. Decimal digits in quotes are refused too,
// since a string must begin with 0x or 0X.
std::uint64_t ReadUnsigned(const JValue& j, const std::string& path, std::uint64_t max) {
  // Called only on the failing paths, so a good value costs no formatting.
  auto range = [&]() {
    char buf[96];
    std::snprintf(buf, sizeof buf, "expected a number from 0 to %" PRIu64 " (or a \"0x...\" string)", max);
    return std::string(buf);
  };
  if (j.kind == JValue::kUnsigned) {
    if (j.u > max) Fail(path, range());
    return j.u;
  }
  if (j.kind == JValue::kString) {
    std::string_view s = j.s;
    // From 3 to 18 characters means the prefix and 1 to 16 digits: a bare "0x" is refused, and v
    // cannot overflow its 64 bits. "0x1F" gives 1, then 1 * 16 + 15 = 31.
    if (s.size() >= 3 && s.size() <= 18 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      std::uint64_t v = 0;
      bool ok = true;
      for (std::size_t i = 2; i < s.size() && ok; ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) ok = false;
        else v = v * 16 + (std::uint64_t)d;
      }
      if (ok) {
        if (v > max) Fail(path, range());
        return v;
      }
    }
  }
  Fail(path, range());
}

LONG ReadSigned(const JValue& j, const std::string& path) {
  if (j.kind == JValue::kUnsigned) {
    // Compared before the cast, so that 2147483648 is refused instead of wrapping to a negative
    // number.
    if (j.u <= (std::uint64_t)std::numeric_limits<LONG>::max()) return (LONG)j.u;
  } else if (j.kind == JValue::kSigned) {
    if (j.i >= std::numeric_limits<LONG>::min() && j.i <= std::numeric_limits<LONG>::max()) return (LONG)j.i;
  }
  Fail(path, "expected a whole number from -2147483648 to 2147483647");
}

// Turns each UTF-8 sequence back into one byte: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
std::string ReadText(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kString) Fail(path, "expected a text");
  std::string_view s = j.s;
  std::string bytes;
  // Enough for the result, since each character takes at least one byte of s.
  bytes.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // The parser has checked the UTF-8 already; only the code point matters here.
    unsigned char c = (unsigned char)s[i];
    std::uint32_t cp;
    int len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else { cp = c & 0x07; len = 4; }
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
    // The cast to char below would silently drop the higher bits.
    if (cp > 0xFF) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "character U+%04X is above U+00FF", (unsigned)cp);
      Fail(path, buf);
    }
    bytes.push_back((char)cp);
    i += (std::size_t)len;
  }
  return bytes;
}

std::string ReadComment(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kString) Fail(path, "expected a text");
  // Copied, because j.s lasts only until the parser's next event.
  return std::string(j.s);
}

bool ReadBool(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kBool) Fail(path, "expected true or false");
  return j.b;
}

void ExpectArray(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kArray) Fail(path, "expected an array");
}

void ExpectObject(const JValue& j, const std::string& path) {
  if (j.kind != JValue::kObject) Fail(path, "expected an object");
}

std::string At(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }
// An empty path is the top level, whose members get no leading dot: "windows", but "windows[2].id"
// further down.
std::string Field(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

}  // namespace desktop_read
