// Window titles as a compositor passes them on, made the UTF-8 that PM
// callers get (cut to a buffer by common/utf8_cut.h).
#pragma once

#include <cstddef>
#include <string>

// The text with every byte that starts no proper UTF-8 sequence replaced by U+FFFD.
std::string RepairUtf8(const std::string& text);
