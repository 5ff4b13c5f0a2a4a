// Titles as X11 stores them, turned into the UTF-8 that PM callers get, and
// cut to a buffer without splitting a character.
#include <gtest/gtest.h>

#include <string>

#include "window_text.h"

namespace {

std::string Decode(const std::string& bytes, TitleEncoding encoding) {
  return TitleToUtf8(bytes.data(), bytes.size(), encoding);
}

TEST(WindowText, DecodesEachEncodingToUtf8) {
  struct Case {
    const char* what;
    std::string bytes;
    TitleEncoding encoding;
    std::string utf8;
  };
  const Case cases[] = {
      {"UTF-8 kept", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", TitleEncoding::kUtf8, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
      {"Latin-1 converted", "Gr\xFC\xDF" "e", TitleEncoding::kLatin1, "Gr\xC3\xBC\xC3\x9F" "e"},
      {"a zero byte ends the title", std::string("ab\0cd", 5), TitleEncoding::kUtf8, "ab"},
      {"compound text starts in Latin-1", "caf\xE9", TitleEncoding::kCompoundText, "caf\xC3\xA9"},
      {"compound text with a UTF-8 part", "a\x1B%G\xE2\x82\xAC\x1B%@b", TitleEncoding::kCompoundText, "a\xE2\x82\xAC" "b"},
      {"compound text in another set", "x\x1B$)A\xB0\xA1y", TitleEncoding::kCompoundText, "x??y"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, c.encoding), c.utf8) << c.what;
}

TEST(WindowText, CutsOnlyBetweenCharacters) {
  const std::string euro3 = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";  // 9 bytes, 3 characters
  struct Case {
    std::string text;
    std::size_t limit;
    std::size_t cut;
  };
  const Case cases[] = {
      {"abc", 10, 3},         // fits whole
      {euro3, 9, 9},          // exactly
      {euro3, 8, 6},          // would split the third
      {euro3, 2, 0},          // not even one fits
      {"\xE2" "AB", 2, 2},      // a lead byte without its continuation is a byte of its own
      {"\xFF\xFE" "abc", 4, 4},  // bytes that start no character count one each
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8CutLength(c.text, c.limit), c.cut) << c.text << " / " << c.limit;
}

}  // namespace
