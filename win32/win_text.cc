// Texts from PM's bytes to Win32's UTF-16.
#include "win_text.h"

#include <windows.h>

#include <cstring>

namespace w32 {

std::wstring Wide(const char* text) {
  int length = (int)std::strlen(text);
  if (length == 0) return std::wstring();
  // Command-line words are UTF-8; bytes that are not are read as code page 850, the program's own.
  UINT page = CP_UTF8;
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
  if (n <= 0) page = 850, n = MultiByteToWideChar(page, 0, text, length, nullptr, 0);
  std::wstring wide(n > 0 ? (std::size_t)n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(page, 0, text, length, wide.data(), n);
  return wide;
}

}  // namespace w32
