// Window titles as a compositor passes them on, made the UTF-8 that PM
// callers get, and cut to a buffer without splitting a character.
#pragma once

#include <cstddef>
#include <string>

// The text with every byte that starts no proper UTF-8 sequence replaced by U+FFFD.
std::string RepairUtf8(const std::string& text);
// The length of the longest prefix of the valid UTF-8 text, at most limit
// bytes, that ends on a character boundary.
std::size_t Utf8Cut(const std::string& text, std::size_t limit);
