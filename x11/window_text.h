// Window titles as X11 stores them, turned into the bytes that PM callers
// get: UTF-8, as the user's terminal shows them.
#pragma once

#include <cstddef>
#include <string>

// How a title property's bytes are encoded.
enum class TitleEncoding {
  kUtf8,          // UTF8_STRING (_NET_WM_NAME, and WM_NAME of many programs)
  kLatin1,        // STRING: ISO 8859-1
  kCompoundText,  // COMPOUND_TEXT: ISO 2022, starting in ASCII and Latin-1
};

// The title's UTF-8 bytes: UTF-8 is kept as it is, Latin-1 converted, and
// compound text decoded whole (every ISO 8859 right half, JIS X 0201, the
// 94 x 94 sets of Japanese, Chinese and Korean, UTF-8 segments), any of its
// bytes accepted: what does not decode is '?', and the result is never more
// than three bytes for each byte of the title. Stops at a zero byte.
std::string TitleToUtf8(const char* bytes, std::size_t length, TitleEncoding encoding);
