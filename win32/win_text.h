// Texts from PM's bytes to Win32's UTF-16 (the way back is the seam's
// Utf8FromWide, win32_text.h).
#pragma once

#include <cstddef>
#include <string>

namespace w32 {

// UTF-16 of a text: UTF-8 when it is valid UTF-8, else read as code page 850.
std::wstring Wide(const char* text);

}  // namespace w32
