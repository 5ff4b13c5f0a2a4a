// The run driver's start: a desktop that PM cannot load ends the run with the
// PM error text and exit code 200, before the command line is looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_driver.h"
#include "support/test_files.h"

namespace {

// Runs the program on the desktop file with its journal and standard output in files.
// The command line would be a syntax error, but it is never looked at.
[[noreturn]] void RunWithoutArguments(const std::string& desktop, const std::string& journal, const std::string& out) {
  if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(99);
  setenv("PMSIM_DESKTOP", desktop.c_str(), 1);
  setenv("PMSIM_JOURNAL", journal.c_str(), 1);
  char program[] = "tembrial";
  char* argv[] = {program, nullptr};
  RunProgram(1, argv);
}

TEST(RunProgramDeathTest, UnloadableDesktopEndsWithItsErrorAndExit200) {
  struct Case {
    const char* name;
    const char* contents;  // NULL: the file does not exist
  } cases[] = {
      {"not JSON", "{\"windows\": ["},
      {"wrong field", "{\"windows\": [{\"text\": 12}]}"},
      {"missing", nullptr},
  };
  for (const Case& c : cases) {
    TempFolder folder("cli-driver");
    ASSERT_FALSE(folder.path.empty());
    std::string desktop = folder.path + "/desk.json", journal = folder.path + "/journal.log",
                out = folder.path + "/stdout.txt";
    if (c.contents) std::ofstream(desktop, std::ios::binary) << c.contents;
    EXPECT_EXIT(RunWithoutArguments(desktop, journal, out), testing::ExitedWithCode(200), "") << c.name;
    std::string text = FileText(out);
    const std::string start = "WinCreateMsgQueue() returned (0x1F01)";
    EXPECT_EQ(text.rfind(start, 0), 0u) << c.name << ": " << text;
    EXPECT_NE(text.find(desktop), std::string::npos) << c.name << ": the message names the file: " << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << c.name << ": one line: " << text;
    // The file is left as it was, and a missing one is not made.
    if (c.contents) EXPECT_EQ(FileText(desktop), c.contents) << c.name;
    else EXPECT_FALSE(std::filesystem::exists(desktop)) << c.name;
    std::string calls = FileText(journal);
    EXPECT_EQ(calls.find("WinMessageBox"), std::string::npos) << c.name;
    EXPECT_EQ(calls.find("WinBeginEnumWindows"), std::string::npos) << c.name;
    size_t destroy = calls.find("WinDestroyMsgQueue(");
    ASSERT_NE(destroy, std::string::npos) << c.name << ": " << calls;
    EXPECT_EQ(calls.find("WinDestroyMsgQueue(", destroy + 1), std::string::npos) << c.name;
    size_t terminate = calls.find("WinTerminate(");
    ASSERT_NE(terminate, std::string::npos) << c.name << ": " << calls;
    EXPECT_GT(terminate, destroy) << c.name;
    EXPECT_EQ(calls.find("WinTerminate(", terminate + 1), std::string::npos) << c.name;
  }
}

}  // namespace
