// The form in which messages name a file: a long path gives up its middle so
// that the reason after it is shown whole, and no UTF-8 character is cut.
#include <gtest/gtest.h>

#include <string>

#include "path_text.h"
#include "support/test_text.h"

namespace {

// Whether text is well-formed UTF-8 (enough for the two- and three-byte forms used here).
bool WellFormedUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(PathForMessage, KeepsStartAndFileNameAroundTheDots) {
  const std::string longPath = "/home/user" + Repeat("/folder", 60) + "/desk.json";
  struct Case {
    const char* name;
    std::string path;
    std::size_t budget;
    std::string expected;  // empty: checked by shape only
  } cases[] = {
      {"fits", "/tmp/desk.json", 14, "/tmp/desk.json"},
      {"one byte over", "/tmp/desk.json", 13, "/tm...sk.json"},
      {"long", longPath, 60, ""},
      {"too small for the dots", "/tmp/desk.json", 3, "/tm"},
  };
  for (const Case& c : cases) {
    std::string shown = PathForMessage(c.path, c.budget);
    if (!c.expected.empty()) {
      EXPECT_EQ(shown, c.expected) << c.name;
    }
    EXPECT_LE(shown.size(), c.budget) << c.name << ": " << shown;
    if (c.path.size() > c.budget && c.budget > 3) {
      EXPECT_NE(shown.find("..."), std::string::npos) << c.name;
      EXPECT_EQ(shown.compare(0, 3, c.path, 0, 3), 0) << c.name << ": " << shown;
    }
  }
  std::string shown = PathForMessage(longPath, 60);
  EXPECT_EQ(shown.substr(shown.size() - 17), "/folder/desk.json") << shown;
}

TEST(PathForMessage, NeverCutsAUtf8CharacterButCutsOtherBytesExactly) {
  // Two- and three-byte characters on either side of every possible cut.
  const std::string names[] = {Repeat("\xC3\xA9", 80), Repeat("\xE2\x94\x80", 60), "/" + Repeat("a\xC3\xA9", 50)};
  for (const std::string& path : names)
    for (std::size_t budget = 4; budget < 40; ++budget) {
      std::string shown = PathForMessage(path, budget);
      EXPECT_TRUE(WellFormedUtf8(shown)) << budget;
      EXPECT_LE(shown.size(), budget);
      EXPECT_GE(shown.size() + 6, budget) << "gives up at most a character on each side";
    }
  // Bytes of a single-byte code page are characters of their own.
  std::string latin = Repeat("\xE9", 40);
  EXPECT_EQ(PathForMessage(latin, 13), Repeat("\xE9", 3) + "..." + Repeat("\xE9", 7));
}

TEST(FileMessage, ShortensThePathSoThatTheReasonStaysWhole) {
  const std::string reason = ": cannot open (No such file or directory)";
  struct Case {
    const char* name;
    std::string path;
    std::string after;
  } cases[] = {
      {"short path", "/desk.json", reason},
      {"path longer than the room", "/tmp/" + Repeat("very-long-folder-name/", 20) + "desk.json", reason},
      {"path of UTF-8 names", "/tmp/" + Repeat("\xC3\xA9t\xC3\xA9/", 60) + "desk.json", reason},
  };
  for (const Case& c : cases) {
    std::string message = FileMessage("Desktop file ", c.path, c.after);
    EXPECT_LE(message.size(), kPmMessageRoom) << c.name;
    EXPECT_EQ(message.rfind("Desktop file \"", 0), 0u) << c.name;
    const std::string end = "/desk.json\"" + c.after;
    EXPECT_EQ(message.substr(message.size() - end.size()), end) << c.name << ": " << message;
    EXPECT_TRUE(WellFormedUtf8(message)) << c.name;
  }
  EXPECT_EQ(FileMessage("Desktop file ", "/desk.json", reason), "Desktop file \"/desk.json\"" + reason);
  // A reason that cannot fit even beside a short path is cut at its end; the name still shows.
  std::string message = FileMessage("Journal file ", Repeat("j", 100), ": " + Repeat("x", 400));
  EXPECT_EQ(message.size(), kPmMessageRoom);
  EXPECT_NE(message.find("..."), std::string::npos);
}

}  // namespace
