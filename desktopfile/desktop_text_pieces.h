// A desktop file's text given piece by piece, so that a large file is read
// through a small buffer that stays in the cache instead of being held whole.
#pragma once

#include <cstddef>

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

}  // namespace desktop_read
