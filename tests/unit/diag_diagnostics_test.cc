// The PM error text, the syntax-error report with its usage text and message
// box, and the program's end, against the simulated PM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/process_state.h"
#include "diag/diagnostics.h"
#include "diag/shown_text.h"
#include "exit_capture.h"
#include "sim_fixture.h"
#include "support/test_text.h"

namespace {

// A desktop whose one window fails WinSetWindowPos with the given error id and message.
std::string FaultDesktop(const std::string& errorId, const std::string& messageJson) {
  return R"({"windows":[{"hwnd":"0x100","text":"Target"}],"faults":[{"call":"WinSetWindowPos","error":")" + errorId +
         R"(","message":)" + messageJson + "}]}";
}

// Makes the staged fault record its error.
void RecordFault() { EXPECT_EQ(WinSetWindowPos(0x100, HWND_TOP, 0, 0, 0, 0, SWP_MOVE), (BOOL)FALSE); }

TEST(GetPmErrorText, NoRecordedErrorSaysSo) {
  SimSession sim(R"({"windows":[]})");
  char buffer[300];
  ERRORID id = 77;
  EXPECT_EQ(GetPmErrorText(sim.hab(), buffer, sizeof buffer, &id), buffer);
  EXPECT_STREQ(buffer, "(0x0000)PM call worked!");
  EXPECT_EQ(id, 0u);
}

TEST(GetPmErrorText, PrefixMessageTrimAndCut) {
  struct Case {
    const char* name;
    std::string errorId;
    std::string messageJson;
    LONG size;
    std::string text;
    ERRORID id;
  } cases[] = {
      {"trailing line end removed", "0x1234", R"("Window is gone\r\n")", 300, "(0x1234)Window is gone", 0x1234},
      {"inner line breaks stay", "0x0042", R"("Line one\r\nLine two \t\r\n")", 300, "(0x0042)Line one\r\nLine two",
       0x42},
      {"id above 0xFFFF keeps all digits", "0x12345", R"("Big")", 300, "(0x12345)Big", 0x12345},
      {"largest id", "0xFFFFFFFF", R"("Max")", 300, "(0xFFFFFFFF)Max", 0xFFFFFFFFu},
      // 40 bytes: 39 characters in all, the prefix included.
      {"cut to the buffer", "0x1001", R"(")" + std::string(100, 'A') + R"(")", 40,
       "(0x1001)" + std::string(31, 'A'), 0x1001},
      {"longer prefix leaves less room", "0x12345", R"(")" + std::string(100, 'A') + R"(")", 40,
       "(0x12345)" + std::string(30, 'A'), 0x12345},
      {"blanks left at the cut are removed", "0x1001", R"(")" + std::string(29, 'x') + R"(   tail")", 40,
       "(0x1001)" + std::string(29, 'x'), 0x1001},
      {"a message of blanks only", "0x1001", R"(" \t ")", 300, "(0x1001)", 0x1001},
  };
  for (const Case& c : cases) {
    SimSession sim(FaultDesktop(c.errorId, c.messageJson));
    RecordFault();
    std::vector<char> buffer((size_t)c.size, '#');
    ERRORID id = 77;
    GetPmErrorText(sim.hab(), buffer.data(), c.size, &id);
    EXPECT_EQ(std::string(buffer.data()), c.text) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(buffer[(size_t)c.size - 1], 0) << c.name;
    // The record was taken and released: asking again finds none.
    GetPmErrorText(sim.hab(), buffer.data(), c.size, &id);
    EXPECT_STREQ(buffer.data(), "(0x0000)PM call worked!") << c.name;
    EXPECT_EQ(sim.JournalLines("WinFreeErrorInfo").size(), 1u) << c.name;
  }
}

TEST(GetPmErrorText, SmallBufferGetsOnlyTheMark) {
  SimSession sim(FaultDesktop("0x1001", R"("Some error")"));
  RecordFault();
  char buffer[39];
  std::memset(buffer, '#', sizeof buffer);
  ERRORID id = 77;
  EXPECT_EQ(GetPmErrorText(sim.hab(), buffer, sizeof buffer, &id), buffer);
  EXPECT_EQ((unsigned char)buffer[0], 0xA8);
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], '#');  // nothing written past the mark
  EXPECT_EQ(id, 77u);         // the id is not written
  EXPECT_EQ(sim.JournalLines("WinFreeErrorInfo").size(), 1u);
  // A buffer too small even for the mark is not written past.
  char tiny[2] = {'#', '#'};
  GetPmErrorText(sim.hab(), tiny, 1, &id);
  EXPECT_EQ(tiny[0], 0);
  EXPECT_EQ(tiny[1], '#');
  GetPmErrorText(sim.hab(), tiny, 0, &id);
  EXPECT_EQ(tiny[0], 0);
}

// piece, times times over.
TEST(ShortenForReason, LongWordsKeepTheirEnds) {
  std::string word64(64, 'w');
  std::string word65 = "S" + std::string(63, 'm') + "E";
  struct Case {
    std::string word;
    size_t outSize;
    std::string shortened;
  } cases[] = {
      {"", 65, ""},
      {"Close", 65, "Close"},
      {word64, 65, word64},
      {word65, 65, "S" + std::string(29, 'm') + "..." + std::string(30, 'm') + "E"},
      {"S" + std::string(1998, 'm') + "E", 65, "S" + std::string(29, 'm') + "..." + std::string(30, 'm') + "E"},
      {"abcdefghijkl", 10, "abc...jkl"},  // the output size limits it too
      {"abcdefghijkl", 3, "ab"},          // no room for both ends
      // A UTF-8 character that a cut would split is left out whole, on either side.
      {Repeat("\xC3\xA9", 40), 65, Repeat("\xC3\xA9", 15) + "..." + Repeat("\xC3\xA9", 15)},
      {"a" + Repeat("\xC3\xA9", 40), 65, "a" + Repeat("\xC3\xA9", 14) + "..." + Repeat("\xC3\xA9", 15)},
      {Repeat("\xE2\x94\x80", 30), 65, Repeat("\xE2\x94\x80", 10) + "..." + Repeat("\xE2\x94\x80", 10)},
      {Repeat("\xC3\xA9", 3), 4, "\xC3\xA9"},
      // Bytes of PM's single-byte code page are characters of their own.
      {std::string(80, '\x82'), 65, std::string(30, '\x82') + "..." + std::string(31, '\x82')},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.outSize, '#');
    EXPECT_EQ(ShortenForReason(c.word.c_str(), out.data(), out.size()), out.data());
    EXPECT_EQ(std::string(out.data()), c.shortened) << c.word.size() << " in " << c.outSize;
  }
}

// The lines of text, split at line feeds; the last piece is kept even without one.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  return lines;
}

// The escaped form of another program's text on a terminal: which bytes are
// controls, the tabs that a menu keeps for its markers, and a buffer too
// small, which cuts before an escape rather than inside one.
TEST(EscapeControlBytes, ControlsAsHexOthersAsTheyAreCutsBetweenEscapes) {
  struct Case {
    const char* text;
    bool keepTabs;
    size_t size;
    const char* shown;
  } cases[] = {
      {"a\x1B[2J\a\x7F" "b", false, 64, "a\\x1B[2J\\x07\\x7F" "b"},
      {"\x01\x1F\x20~", false, 64, "\\x01\\x1F ~"},
      {"tab\there", false, 64, "tab\\x09here"},
      {"tab\there\x1B", true, 64, "tab\there\\x1B"},
      // C1 controls in UTF-8; other two-byte characters, and bytes above 0x7F alone, stay.
      {"\xC2\x9B" "1m \xC2\x80 \xC2\xA0 \xC3\xA9 \x9B", false, 64, "\\xC2\\x9B" "1m \\xC2\\x80 \xC2\xA0 \xC3\xA9 \x9B"},
      {"\xC2", false, 64, "\xC2"},
      {"ab\x1B" "c", false, 6, "ab"},
      {"ab\x1B" "c", false, 7, "ab\\x1B"},
      {"\xC2\x9B", false, 8, ""},  // both escapes or neither
      {"abc", false, 3, "ab"},
      {"abc", false, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.size, '#');
    EXPECT_EQ(EscapeControlBytes(c.text, c.keepTabs, out.data(), out.size()), out.data());
    EXPECT_STREQ(out.data(), c.shown) << c.text;
  }
  // A text of a whole title buffer, every byte a control, fits its room.
  std::string title(299, '\x1B');
  char room[SHOWN_TEXT_SIZE(300)];
  EXPECT_EQ(std::strlen(EscapeControlBytes(title.c_str(), false, room, sizeof room)), 4u * 299);
}

TEST(UsageText, TwentyEightLinesWithAFramedVersionLine) {
  char text[4096];
  int length = std::snprintf(text, sizeof text, kUsageFormat, kVersionText);
  ASSERT_GT(length, 0);
  ASSERT_LT((size_t)length, sizeof text);
  std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 28u);
  std::string frame = "[]" + std::string(59, '-') + "[]";
  EXPECT_EQ(lines[0], frame);
  EXPECT_EQ(lines[2], frame);
  EXPECT_EQ(lines[1].size(), 63u);
  EXPECT_EQ(lines[1].rfind("| TEMBRIAL.EXE, Version 98.213 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[1].substr(61), " |");
  EXPECT_EQ(lines[26], "\a");
  EXPECT_EQ(lines[27], "REASON: ");
  EXPECT_EQ(lines[22], "\tTembrial.exe !DUMP * > \\1.tmp & type \\1.tmp");
  // The version is the format's only conversion.
  EXPECT_EQ(std::strchr(std::strchr(kUsageFormat, '%') + 1, '%'), nullptr);
}

// Runs body in a death test, with PM handles taken from sim, that must exit with
// code; returns what it wrote to standard output.
std::string StdoutOfExit(const SimSession& sim, const std::function<void()>& body, int code) {
  return ::StdoutOfExit(
      [&] {
        g_hab = sim.hab();
        g_hmq = sim.hmq();
        body();
      },
      code);
}

// Sets or clears TEMBRIAL_NO_POPUPS for the length of a scope.
struct PopupSetting {
  explicit PopupSetting(const char* value) {
    if (value) setenv("TEMBRIAL_NO_POPUPS", value, 1);
    else unsetenv("TEMBRIAL_NO_POPUPS");
  }
  ~PopupSetting() { unsetenv("TEMBRIAL_NO_POPUPS"); }
};

const char kBoxLine254[] =
    "WinMessageBox(0x00000001, 0x00000001, \"Too few parameters, expect at least 2.\\n\\nPlease redirect this "
    "programs output for more information.\\n\", \"SYNTAX ERROR IN TEMBRIAL.EXE\", 0x00000001, 0x00005040) = "
    "0x00000001";

TEST(ReportSyntaxErrorDeathTest, BoxUnlessTheVariableIsPresentThenUsageAndReason) {
  char usage[4096];
  std::snprintf(usage, sizeof usage, kUsageFormat, kVersionText);
  const std::string expected = std::string(usage) + "Too few parameters, expect at least 2.\n\n";
  struct Case {
    const char* popups;  // value of TEMBRIAL_NO_POPUPS, NULL: absent
    bool box;
  } cases[] = {{nullptr, true}, {"", false}, {"1", false}, {"no", false}};
  for (const Case& c : cases) {
    SimSession sim(R"({"windows":[]})");
    sim.ClearJournal();
    PopupSetting popups(c.popups);
    std::string out = StdoutOfExit(sim, [] { ReportSyntaxError(254, "Too few parameters, expect at least 2"); }, 254);
    EXPECT_EQ(out, expected);
    std::vector<std::string> boxes = sim.JournalLines("WinMessageBox");
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], kBoxLine254);
    } else {
      EXPECT_TRUE(boxes.empty()) << (c.popups ? c.popups : "(absent)");
    }
    // The box comes first; then the queue and the anchor block are released once each.
    std::vector<std::string> calls = sim.JournalLines();
    ASSERT_EQ(calls.size(), c.box ? 3u : 2u);
    EXPECT_EQ(calls[calls.size() - 2].rfind("WinDestroyMsgQueue(", 0), 0u);
    EXPECT_EQ(calls[calls.size() - 1].rfind("WinTerminate(", 0), 0u);
  }
}

TEST(ReportSyntaxErrorDeathTest, OverlongReasonIsCutVisiblyAndTheBoxKeepsItsSentence) {
  SimSession sim(R"({"windows":[]})");
  sim.ClearJournal();
  PopupSetting popups(nullptr);
  std::string longText(300, 'r');
  std::string out = StdoutOfExit(sim, [&] { ReportSyntaxError(250, "Reason %s", longText.c_str()); }, 250);
  // 199 bytes of reason, the last three of them the visible cut, then the full stop.
  std::string reason = "Reason " + std::string(189, 'r') + "...";
  EXPECT_EQ(reason.size(), 199u);
  const std::string tail = "\a\nREASON: " + reason + ".\n\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  std::vector<std::string> boxes = sim.JournalLines("WinMessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  // 137 bytes of reason fit before the 62-byte sentence in a 200-byte box text.
  std::string boxReason = "Reason " + std::string(127, 'r') + "...";
  std::string expected = "WinMessageBox(0x00000001, 0x00000001, \"" + boxReason +
                         ".\\n\\nPlease redirect this programs output for more information.\\n\", "
                         "\"SYNTAX ERROR IN TEMBRIAL.EXE\", 0x00000001, 0x00005040) = 0x00000001";
  EXPECT_EQ(boxes[0], expected);
}

TEST(ReportSyntaxErrorDeathTest, CutsOfALongReasonNeverSplitAUtf8Character) {
  SimSession sim(R"({"windows":[]})");
  sim.ClearJournal();
  PopupSetting popups(nullptr);
  const std::string word = Repeat("\xC3\xA9", 150);
  std::string out = StdoutOfExit(sim, [&] { ReportSyntaxError(250, "Reason %s", word.c_str()); }, 250);
  // The reason's 199 bytes end in a cut character: the dots stand in its place.
  const std::string tail = "REASON: Reason " + Repeat("\xC3\xA9", 94) + "....\n\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  std::vector<std::string> boxes = sim.JournalLines("WinMessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  const std::string box = "\"Reason " + Repeat("\\xC3\\xA9", 63) + "....\\n\\nPlease";
  EXPECT_NE(boxes[0].find(box), std::string::npos) << boxes[0];
}

TEST(TerminateProgramDeathTest, ReleasesQueueThenAnchorBlockAndFlushes) {
  SimSession sim(R"({"windows":[]})");
  sim.ClearJournal();
  std::string out = StdoutOfExit(sim, [] {
    std::printf("no line end");
    TerminateProgram(123);
  }, 123);
  EXPECT_EQ(out, "no line end");
  char queue[64], anchor[64];
  std::snprintf(queue, sizeof queue, "WinDestroyMsgQueue(0x%08lX) = 1", (unsigned long)sim.hmq());
  std::snprintf(anchor, sizeof anchor, "WinTerminate(0x%08lX) = 1", (unsigned long)sim.hab());
  EXPECT_EQ(sim.JournalLines(), (std::vector<std::string>{queue, anchor}));
}

}  // namespace
