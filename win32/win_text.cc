// Texts from PM's bytes to Win32's UTF-16.
#include "win_text.h"

#include <windows.h>

#include <cstring>

#include "win32_text.h"

namespace w32 {

std::wstring Wide(const char* text) {
  std::wstring wide;
  if (WideFromUtf8(text, &wide)) return wide;
  // Command-line words are UTF-8; bytes that are not are read as code page 850, the program's own.
  int length = (int)std::strlen(text);
  int n = MultiByteToWideChar(850, 0, text, length, nullptr, 0);
  wide.assign(n > 0 ? (std::size_t)n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(850, 0, text, length, wide.data(), n);
  return wide;
}

}  // namespace w32
