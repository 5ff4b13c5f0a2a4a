// The text helpers of the menu tree dump: the tree prefix and the in-place
// replacement that turns tabs into the tab marker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "menus/menu_dump.h"

namespace {

struct PrefixCase {
  int depth;
  const char* tail;
  const char* expected;
};

TEST(MenusTreePrefix, ColumnsAndTail) {
  const PrefixCase cases[] = {
      {0, "\xBA ", ""},        // the top level has no prefix, and no tail
      {0, "\xC9", ""},
      {1, "\xBA ", "    \xBA "},
      {1, "\xC9", "    \xC9"},
      {2, "\xBA ", "    \xBA   \xBA "},
      {3, "\xC8", "    \xBA   \xBA   \xC8"},
  };
  for (const PrefixCase& c : cases) {
    char buffer[MENU_LINE_SIZE];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(MakeTreePrefix(buffer, c.depth, c.tail), buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << "depth " << c.depth;
  }
}

TEST(MenusTreePrefix, LengthAtEveryFramedDepth) {
  for (int depth = 1; depth <= 19; depth++) {
    char buffer[MENU_LINE_SIZE];
    MakeTreePrefix(buffer, depth, "\xC9");
    ASSERT_EQ(strlen(buffer), (size_t)(4 * depth + 1)) << "depth " << depth;
    for (int column = 0; column < 4 * depth; column++) {
      char want = (column != 0 && column % 4 == 0) ? '\xBA' : ' ';
      EXPECT_EQ(buffer[column], want) << "depth " << depth << " column " << column;
    }
  }
}

TEST(MenusTreePrefix, DeepLevelsStayInsideTheBuffer) {
  // One byte past the buffer's end is watched; the prefix is cut, not overrun.
  char guarded[MENU_LINE_SIZE + 1];
  guarded[MENU_LINE_SIZE] = '#';
  MakeTreePrefix(guarded, 40, "\xBA ");
  EXPECT_EQ(strlen(guarded), (size_t)(MENU_LINE_SIZE - 1));
  EXPECT_EQ(guarded[MENU_LINE_SIZE], '#');
}

struct ReplaceCase {
  const char* text;
  const char* find;
  const char* replacement;
  int count;
  const char* expected;
};

TEST(MenusReplaceAll, Occurrences) {
  const ReplaceCase cases[] = {
      {"E~xit\tF3", "\t", " \xCD\x10", 1, "E~xit \xCD\x10" "F3"},
      {"\ta\t\tb\t", "\t", " \xCD\x10", 4, " \xCD\x10" "a \xCD\x10 \xCD\x10" "b \xCD\x10"},
      {"no tabs", "\t", " \xCD\x10", 0, "no tabs"},
      {"", "\t", "xyz", 0, ""},
      // Occurrences do not overlap, and inserted text is not searched again.
      {"aaa", "aa", "b", 1, "ba"},
      {"ab", "a", "aa", 1, "aab"},
      {"x--y--", "--", "", 2, "xy"},
  };
  for (const ReplaceCase& c : cases) {
    char text[64];
    snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(ReplaceAll(text, sizeof text, c.find, c.replacement), c.count) << c.text;
    EXPECT_EQ(std::string(text), c.expected) << c.text;
  }
}

TEST(MenusReplaceAll, GrowthIsCutAtTheTextSize) {
  // Five tabs grow to fifteen bytes; a 12-byte text keeps the first 11 and the
  // NUL, and the byte behind the text is left alone.
  char text[13] = "\t\t\t\t\t";
  text[12] = '#';
  EXPECT_EQ(ReplaceAll(text, 12, "\t", " \xCD\x10"), 5);
  EXPECT_EQ(std::string(text), " \xCD\x10 \xCD\x10 \xCD\x10 \xCD");
  EXPECT_EQ(text[12], '#');
}

TEST(MenusReplaceAll, GrowthIsCutAtTheScratchBuffer) {
  // 600 tabs would become 1800 bytes; the scratch buffer holds 999 and the NUL.
  static char text[4096];
  memset(text, '\t', 600);
  text[600] = '\0';
  EXPECT_EQ(ReplaceAll(text, sizeof text, "\t", " \xCD\x10"), 600);
  EXPECT_EQ(strlen(text), 999u);
  EXPECT_EQ(memcmp(text + 996, " \xCD\x10", 3), 0);
}

}  // namespace
