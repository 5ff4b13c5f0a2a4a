// A desktop file's text given piece by piece, so that a large file is read
// through a small buffer that stays in the cache instead of being held whole.
#pragma once

#include <cstddef>
#include <cstring>

namespace desktop_read {

// The source of the pieces. Each piece but the last ends with a line break:
// well-formed JSON has none inside a token, so no token of a file that the
// fast reader accepts is ever split between two pieces.
class TextPieces {
 public:
  virtual ~TextPieces() = default;
  // The next piece (*data valid until the next call), or false when there
  // is none left.
  virtual bool Next(const char** data, std::size_t* size) = 0;
};

// A text in memory given one line per piece (each piece ends after its line
// break), or whole as one piece: the checks that the pieces change nothing
// of what the fast reader makes of a text.
class LinePieces : public TextPieces {
 public:
  LinePieces(const char* text, std::size_t size, bool byLine) : p_(text), end_(text + size), byLine_(byLine) {}
  bool Next(const char** data, std::size_t* size) override {
    if (p_ == end_) return false;
    const void* nl = byLine_ ? std::memchr(p_, '\n', (std::size_t)(end_ - p_)) : nullptr;
    const char* stop = nl ? static_cast<const char*>(nl) + 1 : end_;
    *data = p_;
    *size = (std::size_t)(stop - p_);
    p_ = stop;
    return true;
  }

 private:
  const char* p_;
  const char* end_;
  bool byLine_;
};

}  // namespace desktop_read
