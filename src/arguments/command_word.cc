// Command-line words are compared with only the ASCII letters folded, so that
// a word reads the same whatever the code page of the system that typed it.
#include "arguments/command_word.h"

// Folds the ASCII letters A to Z to a to z; every other byte, those above 0x7F too, stays itself.
static unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

bool EqualsCommandWord(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = FoldAscii((unsigned char)*a);
    unsigned char cb = FoldAscii((unsigned char)*b);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}
