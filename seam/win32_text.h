// Texts between the program and Windows. The program's texts and file paths
// are UTF-8 (its manifest makes UTF-8 the active code page); Windows' wide
// calls take UTF-16. A failed call's reason reads as the C library's words
// for the same fault, so that a message is the same on every system.
#pragma once

#include <string>

// The UTF-8 text in UTF-16, for Windows' wide calls; false when it is not UTF-8.
bool WideFromUtf8(const std::string& text, std::wstring* wide);

// The UTF-16 text in UTF-8 (a lone surrogate becomes U+FFFD).
std::string Utf8FromWide(const std::wstring& wide);

// The reason for a Windows error code (GetLastError): the words that the C
// library has for the matching errno where there is one, else Windows' own
// text with the code.
std::string SystemErrorText(unsigned long code);
