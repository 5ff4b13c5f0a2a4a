// The fast reader: one pass over the bytes of a desktop file, with the
// loader's events for plain JSON as desktop files hold it. It is stricter
// than JSON: whatever it is not sure of (a syntax fault, a byte order mark,
// a fraction or exponent, an integer of 64 bits or more, a \u escape of a
// surrogate, nesting past kMaxJsonDepth) makes it give up, and so does any
// fault the loader finds. The full reader (desktop_full_reader.h) then reads
// the text again from the start and names the fault as it always has: what
// the fast reader accepts, the full reader accepts too, with the same events.
#pragma once

#include <cstddef>

#include "desktop_loader.h"
#include "desktop_text_pieces.h"

namespace desktop_read {

// Reads size bytes of text into loader: true when the whole text was read
// and the loader accepted it, false when this reader or the loader gave up.
bool ReadFast(const char* text, std::size_t size, DesktopLoader& loader);

// ReadFast over the text that pieces gives, one piece after another; the
// same events and the same answer as ReadFast of the pieces joined.
bool ReadFastPieces(TextPieces& pieces, DesktopLoader& loader);

}  // namespace desktop_read
