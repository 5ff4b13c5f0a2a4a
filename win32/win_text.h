// Texts between PM's bytes and Win32's UTF-16.
#pragma once

#include <cstddef>
#include <string>

namespace w32 {

// UTF-16 of a text: UTF-8 when it is valid UTF-8, else read as code page 850.
std::wstring Wide(const char* text);
// UTF-8 of a UTF-16 text.
std::string Utf8(const wchar_t* text, std::size_t length);

}  // namespace w32
