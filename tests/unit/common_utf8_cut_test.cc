// The one cut of UTF-8 texts that the messages, the path texts and every
// backend share.
#include "common/utf8_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kEuro3 = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";  // 9 bytes, 3 characters

TEST(Utf8Cut, CutsOnlyBetweenCharacters) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::size_t cut;
  };
  const Case cases[] = {
      {"abc", 10, 3},                       // fits whole
      {kEuro3, 9, 9},                       // exactly
      {kEuro3, 8, 6},                       // would split the third
      {kEuro3, 2, 0},                       // not even one fits
      {"a\xF0\x9F\x98\x80", 4, 1},          // a four-byte character, its last byte cut
      {"\xE2" "AB", 2, 2},                  // a lead byte without its continuation is a byte of its own
      {"\xFF\xFE" "abc", 4, 4},             // bytes that start no character count one each
      {"\xC0\x80\xC1\xBF", 1, 1},           // nor do the leads that no UTF-8 text holds
      {"ab\x80\x80\x80\x80", 4, 4},         // continuations with no lead are bytes of their own
      {"caf\xE9 \xE9t\xE9", 5, 5},          // Latin-1 is cut where the limit is
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8CutLength(c.text, c.limit), c.cut) << testing::PrintToString(c.text) << " / " << c.limit;
}

TEST(Utf8Cut, MovesForwardPastTheSplitCharacter) {
  // Where a text's end is kept, the character that the cut splits is left out whole.
  EXPECT_EQ(Utf8CutAfter(kEuro3.data(), kEuro3.size(), 4), 6u);
  EXPECT_EQ(Utf8CutAfter(kEuro3.data(), kEuro3.size(), 3), 3u);
  EXPECT_EQ(Utf8CutAfter(kEuro3.data(), kEuro3.size(), 9), 9u);
  EXPECT_EQ(Utf8CutBefore(kEuro3.data(), kEuro3.size(), 4), 3u);
}

TEST(Utf8Cut, DropsTheCharacterThatAPartialReadCutShort) {
  struct Case {
    std::string text;
    std::size_t kept;
  };
  const Case cases[] = {
      {"ab\xE2\x82", 2},          // two of the euro's three bytes came
      {"ab\xE2", 2},              // its lead alone
      {"ab\xE2\x82\xAC", 5},      // the whole euro
      {"a\xF0\x9F\x98", 1},       // three of a four-byte character's bytes
      {"ab", 2},                  // plain ASCII
      {"ab\x80\x80\x80", 5},      // continuations with no lead: nothing to drop
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8WithoutCutEnd(c.text.data(), c.text.size()), c.kept) << testing::PrintToString(c.text);
}

}  // namespace
