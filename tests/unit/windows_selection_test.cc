// The title rules of window selection: the pattern rule, the special names
// and the one-line form of multi-line titles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "windows/selection.h"

namespace {

struct MatchCase {
  const char* title;
  const char* pattern;
  bool matches;
};

TEST(MatchTitle, FollowsThePatternRules) {
  const MatchCase cases[] = {
      // A leading '*' asks for the rest anywhere in the title.
      {"Anything at all", "*", true},
      {"", "*", true},
      {"Command Reference", "*Ref", true},
      {"Ref", "*Ref", true},
      {"Command reference", "*Ref", false},
      {"Re", "*Ref", false},
      // A second '*' is an ordinary character.
      {"Command Reference", "*Ref*", false},
      {"See Ref* here", "*Ref*", true},
      {"**", "**", true},
      {"x*", "**", true},
      {"x", "**", false},
      // A later '*' asks for the characters before it as a prefix; the rest is ignored.
      {"STARTUP.CMD - Editor", "STARTUP.CMD*", true},
      {"STARTUP.CMD", "STARTUP.CMD*", true},
      {"STARTUP.CM", "STARTUP.CMD*", false},
      {"startup.cmd", "STARTUP.CMD*", false},
      {"Abxyz", "Ab*cd", true},
      {"Abcd", "Ab*cd", true},
      {"Acd", "Ab*cd", false},
      {"A", "A*", true},
      // No '*': the whole title, byte for byte and in length.
      {"Window List", "Window List", true},
      {"window list", "Window List", false},
      {"Window List ", "Window List", false},
      {"Window Lis", "Window List", false},
      {"", "", true},
      {"x", "", false},
      // A '~' is an ordinary character.
      {"Ref~Contents", "Ref~Contents", true},
      {"Ref", "*Ref~Contents", false},
      // Bytes above 0x7F and the normalised line breaks compare as themselves.
      {"First line\x1B\x19Second", "First line*", true},
      {"Gr\x94\xE1" "e", "*\x94\xE1", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchTitle(c.title, c.pattern), c.matches)
        << "title '" << c.title << "' pattern '" << c.pattern << "'";
  }
}

struct TranslateCase {
  const char* text;
  const char* translated;
};

TEST(TranslateSpecialName, TranslatesOnlyTheWholeSpecialNames) {
  const TranslateCase cases[] = {
      {"DESK-TOP", "*Desktop"},
      {"desk-top", "*Desktop"},
      {"Desk-Top", "*Desktop"},
      {"WINDOW-LIST", "Window List"},
      {"window-list", "Window List"},
      {"Window-List", "Window List"},
      // Not special names: a suffix, a blank, a different separator, the patterns themselves.
      {"DESK-TOP*", "DESK-TOP*"},
      {"Desk-top ", "Desk-top "},
      {"DESK TOP", "DESK TOP"},
      {"DESK-TO", "DESK-TO"},
      {"*Desktop", "*Desktop"},
      {"Window List", "Window List"},
      {"", ""},
      // Only A to Z fold: a byte above 0x7F is not a letter of the name.
      {"DESK-TO\xD0", "DESK-TO\xD0"},
  };
  for (const TranslateCase& c : cases) {
    char buffer[300];
    snprintf(buffer, sizeof buffer, "%s", c.text);
    TranslateSpecialName(buffer);
    EXPECT_STREQ(buffer, c.translated) << "text '" << c.text << "'";
  }
}

TEST(NormaliseTitle, PutsEveryLineBreakOnOneLine) {
  const TranslateCase cases[] = {
      {"A\r\nB", "A\x1B\x19" "B"},
      {"\n\n", "\x19\x19"},
      {"\r", "\x1B"},
      {"one\ntwo\rthree", "one\x19two\x1Bthree"},
      {"No break", "No break"},
      {"", ""},
  };
  for (const TranslateCase& c : cases) {
    char buffer[300];
    snprintf(buffer, sizeof buffer, "%s", c.text);
    NormaliseTitle(buffer);
    EXPECT_STREQ(buffer, c.translated);
    EXPECT_EQ(strlen(buffer), strlen(c.text));
  }
}

}  // namespace
