// Decoding of X11 title properties and cutting of UTF-8 texts.
#include "window_text.h"

#include <cstring>

namespace {

// Appends the Latin-1 character c as UTF-8.
void AppendLatin1(std::string* out, unsigned char c) {
  if (c < 0x80) {
    out->push_back((char)c);
  } else {
    out->push_back((char)(0xC0 | (c >> 6)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  }
}

// The number of bytes of a UTF-8 sequence that starts with lead, or 0 when lead starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// Compound text: ESC sequences choose the character set of GL (bytes 0x21-0x7E)
// and GR (0xA0-0xFF). Only ASCII, the right half of Latin-1 and the UTF-8
// escape are understood; anything else is shown as '?'.
std::string DecodeCompoundText(const unsigned char* p, std::size_t n) {
  std::string out;
  bool glAscii = true, grLatin1 = true, utf8 = false;
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c == 0x1B) {
      // ESC, intermediate bytes 0x20-0x2F, one final byte 0x30-0x7E.
      std::size_t j = i + 1;
      while (j < n && p[j] >= 0x20 && p[j] <= 0x2F) ++j;
      if (j >= n) break;
      std::string seq((const char*)p + i + 1, j - i);
      // The last intermediate byte says which half the set goes to: '(' GL,
      // ')' or '-' GR (with '$' before it for the multi-byte sets).
      char half = seq.size() >= 2 ? seq[seq.size() - 2] : 0;
      if (seq == "%G") utf8 = true;
      else if (seq == "%@") utf8 = false;
      else if (half == '(') glAscii = seq == "(B";
      else if (half == ')' || half == '-') grLatin1 = seq == "-A";
      i = j + 1;
      continue;
    }
    if (utf8 || c < 0x21 || c == 0x7F) out.push_back((char)c);
    else if (c < 0x7F) out.push_back(glAscii ? (char)c : '?');
    else if (c >= 0xA0 && grLatin1) AppendLatin1(&out, c);
    else out.push_back('?');
    ++i;
  }
  return out;
}

}  // namespace

// Converts by the property's type, after cutting at the first zero byte.
std::string TitleToUtf8(const char* bytes, std::size_t length, TitleEncoding encoding) {
  // Titles are C strings to PM: a zero byte ends one.
  const void* zero = std::memchr(bytes, 0, length);
  if (zero) length = (std::size_t)((const char*)zero - bytes);
  const unsigned char* p = (const unsigned char*)bytes;
  switch (encoding) {
    case TitleEncoding::kUtf8: return std::string(bytes, length);
    case TitleEncoding::kLatin1: {
      std::string out;
      out.reserve(length);
      for (std::size_t i = 0; i < length; ++i) AppendLatin1(&out, p[i]);
      return out;
    }
    case TitleEncoding::kCompoundText: return DecodeCompoundText(p, length);
  }
  return std::string(bytes, length);
}

// Steps over whole characters until the next would not fit.
std::size_t Utf8CutLength(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // Walk whole characters while the next one still fits.
  std::size_t at = 0;
  while (at < limit) {
    std::size_t n = SequenceLength((unsigned char)text[at]);
    bool whole = n > 0 && at + n <= text.size();
    for (std::size_t k = 1; whole && k < n; ++k) whole = ((unsigned char)text[at + k] & 0xC0) == 0x80;
    // A byte that starts no proper sequence stands for itself.
    if (!whole) n = 1;
    if (at + n > limit) break;
    at += n;
  }
  return at;
}
