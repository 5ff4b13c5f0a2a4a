// Texts that the tests build.
#pragma once

#include <string>

// piece, times times over.
inline std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}
