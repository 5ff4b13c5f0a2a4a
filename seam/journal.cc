// The journal's formats: the texts of its lines, the same on every host.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "journal.h"

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? (std::size_t)n : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

// unsigned long is 32 bits on 64-bit Windows: a block's address would lose its high half.
std::string JHex(std::uint64_t value) { return Format("0x%08llX", (unsigned long long)value); }

std::string JQuote(const char* text) { return text ? JQuote(text, std::strlen(text)) : "NULL"; }

std::string JQuote(const char* text, std::size_t len) {
  std::string out = "\"";
  for (std::size_t i = 0; i < len; ++i) {
    unsigned char c = (unsigned char)text[i];
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 0x20 && c <= 0x7E) out.push_back((char)c);
        else out += Format("\\x%02X", c);
    }
  }
  return out + "\"";
}
