// UTF-8 repair and cutting.
#include "wayland_text.h"

namespace {

// The length of the UTF-8 sequence at text[at], 0 when none starts there.
std::size_t SequenceAt(const std::string& text, std::size_t at) {
  unsigned char c = (unsigned char)text[at];
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 && c >= 0xC2 ? 2 : (c >> 4) == 0xE ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if (((unsigned char)text[at + k] & 0xC0) != 0x80) return 0;
  unsigned char d = (unsigned char)text[at + 1 < text.size() ? at + 1 : at];
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if (n == 3 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))) return 0;
  if (n == 4 && ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))) return 0;
  return n;
}

}  // namespace

std::string RepairUtf8(const std::string& text) {
  // Most text is whole UTF-8, most of it ASCII: checked at speed, kept as it is.
  std::size_t at = 0;
  while (at < text.size()) {
    if ((unsigned char)text[at] < 0x80) {
      ++at;
      continue;
    }
    std::size_t n = SequenceAt(text, at);
    if (n == 0) break;
    at += n;
  }
  if (at == text.size()) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t n = SequenceAt(text, at);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(text, at, n);
      at += n;
    }
  }
  return out;
}

std::size_t Utf8Cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t n = limit;
  while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
  return n;
}
