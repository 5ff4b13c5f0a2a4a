// The command line's rules: action lookup, the '!' rule, the argument counts
// of each action, and the two number conversions with their limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "arguments/argument_numbers.h"
#include "cli/action_table.h"
#include "common/process_state.h"
#include "exit_capture.h"

namespace {

// The end of standard output that every syntax error leaves: the reason line.
std::string ReasonTail(const std::string& reason) { return "\a\nREASON: " + reason + ".\n\n"; }

// Runs body with message boxes off in a death test that must exit with code;
// returns what it wrote to standard output.
std::string QuietStdoutOfExit(const std::function<void()>& body, int code) {
  // The setup is part of the body that exits, so the environment and the two PM handles change
  // only in the death test's own process, not for the tests that follow.
  return StdoutOfExit(
      [&] {
        setenv("TEMBRIAL_NO_POPUPS", "", 1);
        // A syntax error ends PM: start it first, as the run driver does, on the sample desktop.
        unsetenv("PMSIM_DESKTOP");
        // These variables may be inherited from the shell that started the tests. They are settled
        // before the two Win calls below, so that PM starts with the values meant here.
        unsetenv("PMSIM_JOURNAL");
        setenv("TEMBRIAL_BACKEND", "sim", 1);
        // The queue is made with the handle that WinInitialize returns, so the order of these two
        // calls is fixed, and both come before body, whose syntax error has to find PM running.
        g_hab = WinInitialize(0);
        g_hmq = WinCreateMsgQueue(g_hab, 0);
        body();
      },
      code);
}

// True when text ends with tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  // The length is tested first because the sizes are unsigned: with a text shorter than tail the
  // subtraction would wrap to a huge position and compare would throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// An argument vector that owns its words: argv[0] is the program name, argv[argc] is NULL.
struct Argv {
  // The pointers refer to the characters inside words_, so words_ must be complete before the
  // first pointer is taken and must not change afterwards. For the same reason an Argv is used
  // where it is built: a copy would hold pointers into the original's words.
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    // Inserting at the front moves the other words, and a short string keeps its characters inside
    // the object, so this has to come before the data() calls.
    words_.insert(words_.begin(), "tembrial");
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }
  // Counts the program name but not the closing null pointer: the words SIZE, *, 1 and 2 give 5.
  int argc() const { return (int)words_.size(); }
  char** argv() { return pointers_.data(); }

 private:
  // Owns the characters that argv() hands out, so a pointer that the tested code keeps, such as
  // newTitle or an entry of menuIds, is good only while the Argv lives.
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// Both spellings of an action lead to one id: minimise and MiniMize, or rename and NewTitle. An
// empty word has a result of its own, apart from the one for an unknown word.
TEST(FindAction, WordsResolveCaseInsensitivelyToTheirRows) {
  struct Case {
    const char* word;
    LONG id;
  } cases[] = {
      {"DUMP", ACTION_DUMP},           {"dump", ACTION_DUMP},
      {"Dump+", ACTION_DUMPPLUS},      {"minimise", ACTION_MINIMIZE},
      {"MiniMize", ACTION_MINIMIZE},   {"maximise", ACTION_MAXIMIZE},
      {"restore", ACTION_RESTORE},     {"hide", ACTION_HIDE},
      {"show", ACTION_SHOW},           {"size", ACTION_SIZE},
      {"move", ACTION_MOVE},           {"close", ACTION_CLOSE},
      {"setfocus", ACTION_SETFOCUS},   {"rename", ACTION_NEWTITLE},
      {"NewTitle", ACTION_NEWTITLE},   {"specifiedid", ACTION_SPECIFIEDID},
      {"flash", ACTION_FLASH},         {"refresh", ACTION_REFRESH},
      {"sysmodal", ACTION_SYSMODAL},   {"setsysvalue", ACTION_SETSYSVALUE},
      {"removeSysMenu", ACTION_REMOVESYSMENU}, {"removesysmenu1", ACTION_REMOVESYSMENU1},
      {"removeMenu", ACTION_REMOVEMENU},       {"removeMenu1", ACTION_REMOVEMENU1},
      {"dumpmenu", ACTION_DUMPMENU},           {"DumpSysMenu", ACTION_DUMPSYSMENU},
      {"", FIND_ACTION_EMPTY},
      {"DUMP ", FIND_ACTION_NOT_FOUND},  // no trimming
      {"DUM", FIND_ACTION_NOT_FOUND},    // no prefix match
      {"!DUMP", FIND_ACTION_NOT_FOUND},  // the '!' rule is not FindAction's
      // Only A to Z fold: 0xC4 is not the upper case of anything here.
      {"dump\xc4", FIND_ACTION_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAction(c.word, kActionTable), c.id) << '"' << c.word << '"';
}

TEST(FindAction, TableHas26RowsAndAnEndRow) {
  int rows = 0;
  // Only the null name stops this walk, so the table must keep its end row. An action added to or
  // taken from the table changes the count expected below.
  while (kActionTable[rows].name != nullptr) {
    EXPECT_EQ(kActionTable[rows].matchMode, (ULONG)MATCH_CASE_INSENSITIVE);
    ++rows;
  }
  EXPECT_EQ(rows, 26);
  EXPECT_EQ(kActionTable[rows].actionId, 0);
  EXPECT_EQ(kActionTable[rows].matchMode, 0u);
}

// The two names differ only in case, so the result tells which row matched. "Exact" fits both rows
// and gets the first. "EXACT" is refused by the case-sensitive row and falls through to the
// second, whose mode is 0x5300 with a low byte of 0.
TEST(FindAction, CaseSensitiveModeLooksOnlyAtTheLowByte) {
  const ActionRow table[] = {
      {"Exact", 1, 0x1200 | MATCH_CASE_SENSITIVE},  // high bytes do not count: still 'S'
      {"exact", 2, 0x53 << 8},                      // 'S' only in the second byte: case-insensitive
      {nullptr, 0, 0},
  };
  EXPECT_EQ(FindAction("Exact", table), 1);
  EXPECT_EQ(FindAction("EXACT", table), 2);
  EXPECT_EQ(FindAction("other", table), FIND_ACTION_NOT_FOUND);
}

TEST(ResolveAction, BangSetsAllWindowsAndIsDroppedFromTheWord) {
  struct Case {
    const char* word;
    LONG id;
    const char* actionWord;
    bool allWindows;
  } cases[] = {
      {"SetFocus", ACTION_SETFOCUS, "SetFocus", false},
      {"!setfocus", ACTION_SETFOCUS, "setfocus", true},
      {"!Close", ACTION_CLOSE, "Close", true},
      {"dump+", ACTION_DUMPPLUS, "dump+", false},
  };
  for (const Case& c : cases) {
    // The flag is global, so it is cleared for each row: otherwise the true left by "!Close" could
    // be taken for the result of "dump+".
    g_allWindows = false;
    Argv args({c.word, "*"});
    LONG id = -1;
    // Starting from null, a word that the call fails to set shows as a failed comparison, since
    // EXPECT_STREQ accepts null pointers.
    const char* word = nullptr;
    ResolveAction(args.argc(), args.argv(), &id, &word);
    EXPECT_EQ(id, c.id) << c.word;
    EXPECT_STREQ(word, c.actionWord);
    EXPECT_EQ(g_allWindows, c.allWindows) << c.word;
  }
  // Later tests in this process find the flag cleared, whatever the last row left in it.
  g_allWindows = false;
}

// GoogleTest runs suites whose names end in DeathTest before the others, which is why these cases
// have a suite apart from the plain ResolveAction tests.
TEST(ResolveActionDeathTest, FaultsAreSyntaxErrors) {
  struct Case {
    // The words leave out the program name, which Argv adds: the empty list gives an argc of 1 and
    // {"NOSUCH"} gives 2, both too few, while {"!", "*"} gives 3 and gets as far as the lookup.
    std::vector<std::string> words;
    int code;
    std::string reason;
  } cases[] = {
      {{}, 254, "Too few parameters, expect at least 2"},
      // The count is tested before the lookup: a faulty word alone is still 254.
      {{"NOSUCH"}, 254, "Too few parameters, expect at least 2"},
      {{"DUMP"}, 254, "Too few parameters, expect at least 2"},
      {{"", "*"}, 249, "Invalid action of \"\" specified"},
      {{"!", "*"}, 249, "Invalid action of \"\" specified"},
      {{"!!DUMP", "*"}, 249, "Invalid action of \"!DUMP\" specified"},
      {{"Wiggle", "*"}, 249, "Invalid action of \"Wiggle\" specified"},
      {{"!Wiggle", "*"}, 249, "Invalid action of \"Wiggle\" specified"},
      // A word is quoted as data, never used as a format.
      {{"%s%n%x", "*"}, 249, "Invalid action of \"%s%n%x\" specified"},
  };
  for (const Case& c : cases) {
    std::string out = QuietStdoutOfExit(
        [&] {
          Argv args(c.words);
          LONG id;
          const char* word;
          ResolveAction(args.argc(), args.argv(), &id, &word);
        },
        c.code);
    // Only the end of the output is compared, so the text that comes before the reason line can
    // change without breaking these rows.
    EXPECT_TRUE(EndsWith(out, ReasonTail(c.reason))) << out;
  }
}

TEST(ResolveActionDeathTest, LongWordIsQuotedShortened) {
  // The word has 2000 characters, with Q and Z marking its two ends, so that the quoted text shows
  // whether both ends were kept.
  std::string word = "Q" + std::string(1998, 'x') + "Z";
  std::string out = QuietStdoutOfExit(
      [&] {
        Argv args({word, "*"});
        LONG id;
        const char* w;
        ResolveAction(args.argc(), args.argv(), &id, &w);
      },
      249);
  // The shortened form keeps the first 30 characters and the last 31 around three dots: 30 + 3 +
  // 31 = 64 characters.
  std::string quoted = "Q" + std::string(29, 'x') + "..." + std::string(30, 'x') + "Z";
  EXPECT_TRUE(EndsWith(out, ReasonTail("Invalid action of \"" + quoted + "\" specified"))) << out;
}

// The action id passed in chooses the rule. The action word is argv[1] and the window is argv[2],
// so an action's own arguments begin at argv[3].
TEST(CheckActionArguments, SettingsComeFromTheArguments) {
  {
    Argv args({"SIZE", "*", " 100", "-2147483648"});
    ActionSettings s;
    CheckActionArguments(ACTION_SIZE, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.firstNumber, 100);
    EXPECT_EQ(s.secondNumber, INT32_MIN);
  }
  {
    // An empty argument still counts as given and converts to 0, so this passes both the count and
    // the conversion.
    Argv args({"SETSYSVALUE", "*", "", "+7"});
    ActionSettings s;
    CheckActionArguments(ACTION_SETSYSVALUE, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.firstNumber, 0);
    EXPECT_EQ(s.secondNumber, 7);
  }
  for (const char* on : {"ON", "on", "oN"}) {
    Argv args({"FLASH", "*", on});
    ActionSettings s;
    CheckActionArguments(ACTION_FLASH, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.requestedState, (BOOL)TRUE) << on;
  }
  for (const char* off : {"OFF", "Off"}) {
    Argv args({"SYSMODAL", "*", off});
    ActionSettings s;
    // Set to the opposite first, so that the FALSE expected below can only come from the call.
    s.requestedState = TRUE;
    CheckActionArguments(ACTION_SYSMODAL, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.requestedState, (BOOL)FALSE) << off;
  }
  {
    Argv args({"RENAME", "*", "New title"});
    ActionSettings s;
    CheckActionArguments(ACTION_NEWTITLE, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.newTitle, args.argv()[3]);  // the argument itself, not a copy
  }
  {
    // The four values use the unsigned rule: "-1" wraps to 4294967295, and "010" is decimal ten
    // because a leading zero does not mean octal.
    Argv args({"SPECIFIEDID", "*", "0x8005", "0x20", "-1", "010"});
    ActionSettings s;
    CheckActionArguments(ACTION_SPECIFIEDID, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.childId, 0x8005u);
    EXPECT_EQ(s.messageId, 0x20u);
    EXPECT_EQ(s.firstParameter, 4294967295u);
    EXPECT_EQ(s.secondParameter, 10u);
  }
  // "nofid" in any case, and the NOFID value typed as a number, all mean the window itself.
  for (const char* child : {"NOFID", "nofid", "0x12349871", "305436785"}) {
    // 0x12349871 and 305436785 are the same number in two notations, so the last two rows reach
    // NOFID_VALUE by conversion and the first two by the word.
    Argv args({"SPECIFIEDID", "*", child, "1", "2", "3"});
    ActionSettings s;
    CheckActionArguments(ACTION_SPECIFIEDID, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.childId, NOFID_VALUE) << child;
  }
  {
    // The list is what follows the window: an argc of 5 leaves 2 entries, kept as texts in the
    // order given.
    Argv args({"REMOVEMENU1", "*", "0x8004", "junk"});  // not converted here
    ActionSettings s;
    CheckActionArguments(ACTION_REMOVEMENU1, args.argc(), args.argv(), &s);
    ASSERT_EQ(s.menuIdCount, 2);
    EXPECT_STREQ(s.menuIds[0], "0x8004");
    EXPECT_STREQ(s.menuIds[1], "junk");
  }
  {
    Argv args({"REMOVESYSMENU1", "*"});  // an empty list passes here
    ActionSettings s;
    CheckActionArguments(ACTION_REMOVESYSMENU1, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.menuIdCount, 0);
  }
  // These actions take nothing after the window, and the settings they don't use must read as zero
  // afterwards. The word "x" shows that argv[1] is not looked at again here.
  for (LONG id : {ACTION_DUMP, ACTION_DUMPPLUS, ACTION_MINIMIZE, ACTION_CLOSE, ACTION_REMOVEMENU, ACTION_DUMPSYSMENU}) {
    Argv args({"x", "*"});
    ActionSettings s;
    CheckActionArguments(id, args.argc(), args.argv(), &s);
    EXPECT_EQ(s.firstNumber, 0);
    EXPECT_EQ(s.menuIdCount, 0);
  }
}

// The first fault found ends the run, so a row with two faults fixes the order of the checks: "1x"
// is reported before "2y", and "0x2g" before "zz".
TEST(CheckActionArgumentsDeathTest, FaultsAreSyntaxErrorsInArgumentOrder) {
  const std::string coords = "Too few/many parameters, expected window coordinates";
  const std::string onOff = "Too few/many parameters, expected ON/OFF";
  const std::string specified = "Too few/many parameters, expected values for MsgId, Mp1 & Mp2 (longs)";
  struct Case {
    LONG id;
    std::vector<std::string> words;
    // Code 252 stands for a wrong count of ON/OFF arguments, a wrong ON/OFF word and a wrong count
    // of titles, so the code alone does not tell these faults apart and the reason text is
    // compared as well.
    int code;
    std::string reason;
  } cases[] = {
      {ACTION_DUMP, {"DUMP", "*", "extra"}, 250, "Too many parameters, no optional parameters required"},
      {ACTION_REFRESH, {"REFRESH", "*", ""}, 250, "Too many parameters, no optional parameters required"},
      // The count comes before any conversion, so the faulty number is not what is reported.
      {ACTION_SIZE, {"SIZE", "*", "2O0"}, 253, coords},
      {ACTION_MOVE, {"MOVE", "*", "1", "2", "3"}, 253, coords},
      {ACTION_SETSYSVALUE, {"SETSYSVALUE", "*"}, 253, coords},
      {ACTION_SIZE, {"SIZE", "*", "100", "2O0"}, 248, "Invalid decimal number of \"2O0\" specified"},
      {ACTION_SIZE, {"SIZE", "*", "1x", "2y"}, 248, "Invalid decimal number of \"1x\" specified"},
      {ACTION_MOVE, {"MOVE", "*", "100 ", "1"}, 248, "Invalid decimal number of \"100 \" specified"},
      {ACTION_FLASH, {"FLASH", "*"}, 252, onOff},
      {ACTION_SYSMODAL, {"SYSMODAL", "*", "ON", "OFF"}, 252, onOff},
      {ACTION_FLASH, {"FLASH", "*", "1"}, 252, "Expected a new FLASH state (ON or OFF)"},
      {ACTION_SYSMODAL, {"SYSMODAL", "*", "ONN"}, 252, "Expected a new FLASH state (ON or OFF)"},
      {ACTION_NEWTITLE, {"NEWTITLE", "*"}, 252, "Too few/many parameters, expected title"},
      {ACTION_NEWTITLE, {"RENAME", "*", "a", "b"}, 252, "Too few/many parameters, expected title"},
      {ACTION_SPECIFIEDID, {"SPECIFIEDID", "*", "NOFID", "1", "2"}, 251, specified},
      {ACTION_SPECIFIEDID, {"SPECIFIEDID", "*", "NOFID", "1", "2", "3", "4"}, 251, specified},
      {ACTION_SPECIFIEDID, {"SPECIFIEDID", "*", "NOFIDX", "1", "2", "3"}, 247,
       "Invalid unsigned long value of \"NOFIDX\" specified"},
      {ACTION_SPECIFIEDID, {"SPECIFIEDID", "*", "NOFID", "0x2g", "zz", "3"}, 247,
       "Invalid unsigned long value of \"0x2g\" specified"},
      {ACTION_SPECIFIEDID, {"SPECIFIEDID", "*", "NOFID", "1", "2", "1F"}, 247,
       "Invalid unsigned long value of \"1F\" specified"},
  };
  for (const Case& c : cases) {
    std::string out = QuietStdoutOfExit(
        [&] {
          Argv args(c.words);
          ActionSettings s;
          CheckActionArguments(c.id, args.argc(), args.argv(), &s);
        },
        c.code);
    EXPECT_TRUE(EndsWith(out, ReasonTail(c.reason))) << c.words[0] << ": " << out;
  }
}

// A magnitude up to 4294967295 is negated modulo 2^32 by the unsigned rule: "-2147483649" gives
// 4294967296 - 2147483649 = 2147483647. The decimal rule stops at its own limits instead, so the
// same text gives INT32_MIN.
TEST(ParseArguments, ConversionsFollowTheStandardRulesIn32Bits) {
  struct Case {
    const char* text;
    LONG decimal;
    ULONG unsignedValue;
  } cases[] = {
      {"", 0, 0},
      {"0", 0, 0},
      {"42", 42, 42},
      {" \t\n\v\f\r7", 7, 7},
      {"+5", 5, 5},
      {"-1", -1, 4294967295u},
      {"010", 10, 10},  // no octal
      {"2147483647", 2147483647, 2147483647u},
      {"2147483648", 2147483647, 2147483648u},
      {"-2147483648", INT32_MIN, 2147483648u},
      {"-2147483649", INT32_MIN, 2147483647u},
      {"4294967295", 2147483647, 4294967295u},
      {"4294967296", 2147483647, 4294967295u},
      {"-4294967295", INT32_MIN, 1u},
      {"-4294967296", INT32_MIN, 4294967295u},  // too large saturates whatever the sign
      {"99999999999", 2147483647, 4294967295u},
      {"00000000000000000000000000012", 12, 12},
      {"999999999999999999999999999999999999", 2147483647, 4294967295u},
      {"-999999999999999999999999999999999999", INT32_MIN, 4294967295u},
  };
  // Each text goes through both conversions, so a row also shows where they part: "2147483648" is
  // held at 2147483647 by the decimal rule and kept whole by the unsigned one.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDecimalArgument(c.text), c.decimal) << '"' << c.text << '"';
    EXPECT_EQ(ParseUnsignedArgument(c.text), c.unsignedValue) << '"' << c.text << '"';
  }
}

// What follows the first "0x" is read as base 16 with blanks, a sign and a prefix of its own
// allowed. In "0x+0x10" the rest is "+0x10", which gives 16; in "0x" the rest is empty, which
// gives 0 as an empty argument does.
TEST(ParseArguments, HexadecimalNeedsTheTwoCharacterPrefix) {
  struct Case {
    const char* text;
    ULONG value;
  } cases[] = {
      {"0x1F", 31},          {"0X1f", 31},
      {"0x0x1F", 31},        {"0x0X1f", 31},  // a further prefix before a hex digit is skipped
      {"0x", 0},             {"0x0", 0},
      {"0xFFFFFFFF", 4294967295u},             {"0x100000000", 4294967295u},
      {"0x-1", 4294967295u}, {"0x 1f", 31},   // sign and blanks after the prefix, as strtoul takes them
      {"0x+0x10", 16},       {"0xabcdef", 0xABCDEF},
      {"0x00000000000000000000000000ff", 255},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUnsignedArgument(c.text), c.value) << '"' << c.text << '"';
}

// Empty text is zero, but text with blanks or a sign and no digit is a fault, as is anything left
// after the number. The prefix counts only at the very start: " 0x1F" is read as decimal and stops
// at the x. In "0x0x" no digit follows the second prefix, so its x is left over.
TEST(ParseArgumentsDeathTest, FaultyTextsNameTheWholeArgument) {
  struct Case {
    // Chooses the conversion, and with it the exit code and the wording of the reason: 247 for the
    // unsigned rule, 248 for the decimal one.
    bool unsignedRule;
    const char* text;
  } cases[] = {
      {false, "100 "}, {false, "2O0"}, {false, " "}, {false, "-"}, {false, "+"}, {false, "0x10"},
      {false, "1.5"},  {true, "1F"},   {true, " 0x1F"}, {true, "-0x1F"}, {true, "0x0x"}, {true, "0x "},
      {true, "0xg"},   {true, "0xx1"}, {true, " "},   {true, "12 "},  {true, "0x1F "}, {true, "%n%s"},
  };
  for (const Case& c : cases) {
    std::string out = QuietStdoutOfExit(
        [&] {
          // The result is dropped because the call must not return: a text that converted would
          // let the body finish without the expected exit, and the death test would fail.
          if (c.unsignedRule) ParseUnsignedArgument(c.text);
          else ParseDecimalArgument(c.text);
        },
        c.unsignedRule ? 247 : 248);
    // The reason quotes the argument from its first character, not from where the conversion
    // stopped: for "12 " the blank is inside the quotes.
    std::string reason = std::string(c.unsignedRule ? "Invalid unsigned long value of \"" : "Invalid decimal number of \"") +
                         c.text + "\" specified";
    EXPECT_TRUE(EndsWith(out, ReasonTail(reason))) << '"' << c.text << "\": " << out;
  }
}

}  // namespace
