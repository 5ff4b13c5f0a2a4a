// Fuzz target: the title rules of window selection: the special names, the
// line-break normalisation and the pattern match, on texts of any bytes.
//
// Input: the pattern, a NUL byte, the title (any further NUL ends the title).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "windows/selection.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& pattern, const std::string& title) {
  std::fprintf(stderr, "fuzz_titles: %s (pattern of %zu bytes, title of %zu bytes)\n", what,
               pattern.size(), title.size());
  std::abort();
}

// An exact-size heap copy, so that reading or writing past the text shows.
char* Copy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Equal with only the ASCII letters A to Z folded.
bool EqualFolded(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// The pattern rule: "*rest" contains rest; "ab*..." begins with ab; else equal.
bool ExpectedMatch(const std::string& title, const std::string& pattern) {
  if (!pattern.empty() && pattern[0] == '*') return title.find(pattern.substr(1)) != std::string::npos;
  size_t star = pattern.find('*');
  if (star != std::string::npos) return title.compare(0, star, pattern, 0, star) == 0 && title.size() >= star;
  return title == pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string pattern = input.substr(0, split);
  std::string title = split == std::string::npos ? "" : input.substr(split + 1);
  title = title.substr(0, title.find('\0'));

  // Special names: exactly the two names, in any case of A to Z, are replaced.
  char* translated = Copy(pattern);
  TranslateSpecialName(translated);
  std::string expected = EqualFolded(pattern, "Desk-top")      ? "*Desktop"
                         : EqualFolded(pattern, "Window-List") ? "Window List"
                                                               : pattern;
  if (expected != translated) Fail("TranslateSpecialName", pattern, title);

  // Normalisation: same length, line feed to 0x19, carriage return to 0x1B, nothing else.
  char* normalised = Copy(title);
  NormaliseTitle(normalised);
  std::string want = title;
  for (char& c : want) c = c == '\n' ? '\x19' : c == '\r' ? '\x1B' : c;
  if (want != std::string(normalised, std::strlen(normalised)) || std::strlen(normalised) != title.size())
    Fail("NormaliseTitle", pattern, title);

  // Matching, on the normalised title and the translated pattern, as the selection does.
  if (MatchTitle(normalised, translated) != ExpectedMatch(normalised, translated)) Fail("MatchTitle", pattern, title);
  if (MatchTitle(normalised, "*") != true) Fail("MatchTitle with \"*\"", pattern, title);

  std::free(normalised);
  std::free(translated);
  return 0;
}
