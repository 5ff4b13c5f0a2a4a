// The full reader: a complete JSON parser (nlohmann's), its events handed
// to the desktop file's loader. It names the place and the kind of every
// syntax fault; the fast reader (desktop_fast_reader.h) leaves those to it.
#pragma once

#include <cstddef>
#include <string>

#include "desktop_loader.h"

namespace desktop_read {

// Where the text stopped being JSON: the byte (from 0) at which the parser
// gave up, and the parser's words for why.
struct SyntaxFault {
  bool found = false;
  std::size_t byte = 0;
  std::string what;
};

// Parses size bytes of text, handing each event to loader: true when the
// whole text was read and the loader accepted it; else the loader failed,
// or *syntax says where the text stopped being JSON. The parser's own
// exceptions (out of memory) are left to the caller.
bool ReadFull(const char* text, std::size_t size, DesktopLoader& loader, SyntaxFault* syntax);

}  // namespace desktop_read
