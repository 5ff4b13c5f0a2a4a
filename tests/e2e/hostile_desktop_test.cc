// Desktop files too big to keep in the repository, made at run time: windows
// nested 10,000 deep and a file of 100 MB; and desktops that are no regular
// file at all. Each is refused at the start of the run with a message that
// names the file and the fault, exit code 200, and the file is left exactly
// as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_run.h"
#include "support/test_files.h"

namespace {

// The line the run driver prints when the desktop could not be loaded, up to
// where the message names the fault.
const std::string kRefused = "WinCreateMsgQueue() returned (0x1F01)Desktop file \"desktop.json\"";

// Runs DUMP * on a desktop with the given text in a fresh folder and checks
// that it was refused and left alone; returns the output line for more checks.
std::string RunRefused(const std::string& text) {
  TempFolder folder;
  EXPECT_FALSE(folder.path.empty());
  std::string desktop = folder.path + "/desktop.json";
  EXPECT_TRUE(WriteWholeFile(desktop, text));
  std::vector<std::string> argv = {TembrialPath(), "DUMP", "*"};
  std::string out_path = folder.path + "/stdout", err_path = folder.path + "/stderr";
  // The desktop is named relative to the run's folder, so that the message is fixed.
  ProcessEnd end = RunProcess(argv, TembrialEnv("desktop.json", ""), out_path, err_path, 60000, folder.path);
  std::string out, err, after;
  ReadWholeFile(out_path, &out);
  ReadWholeFile(err_path, &err);
  EXPECT_TRUE(end.exited && end.code == 200) << DescribeEnd(end) << "\n" << out << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(out.compare(0, kRefused.size(), kRefused), 0) << out;
  EXPECT_TRUE(ReadWholeFile(desktop, &after));
  EXPECT_TRUE(after == text) << "the desktop file changed";
  return out;
}

TEST(HostileDesktop, WindowsNestedTenThousandDeep) {
  const int depth = 10000;
  std::string text = "{\"windows\": [";
  for (int i = 0; i < depth; ++i) text += "{\"text\": \"W\", \"children\": [";
  for (int i = 0; i < depth; ++i) text += "]}";
  text += "]}\n";
  std::string out = RunRefused(text);
  EXPECT_NE(out.find("nested deeper than"), std::string::npos) << out;
  EXPECT_LE(out.size(), 300u) << "the message is longer than the program's 300-byte error text";
}

TEST(HostileDesktop, AFileOfOneHundredMegabytes) {
  // A well-formed desktop, so that only its size can be the fault.
  std::string text = "{\"windows\": [{\"text\": \"Big\", \"children\": [";
  const std::string child = "{\"text\": \"" + std::string(1000, 'x') + "\"},\n";
  while (text.size() < 100u * 1024 * 1024) text += child;
  text += "{\"text\": \"last\"}]}]}\n";
  std::string out = RunRefused(text);
  EXPECT_NE(out.find(std::to_string(text.size()) + " bytes, more than the"), std::string::npos) << out;
}

TEST(HostileDesktop, ADesktopThatIsNoRegularFileIsRefusedWithoutWaiting) {
  // A FIFO that nobody writes used to block the run at its open, for ever.
  struct Case {
    const char* name;
    std::string (*make)(const std::string& folder);  // returns the desktop's name in folder
    const char* kind;
  };
  const Case cases[] = {
      {"fifo", [](const std::string& f) { return mkfifo((f + "/desktop.json").c_str(), 0600) == 0 ? std::string("desktop.json") : std::string(); }, "a FIFO"},
      {"folder", [](const std::string& f) { return mkdir((f + "/desktop.json").c_str(), 0700) == 0 ? std::string("desktop.json") : std::string(); }, "a folder"},
      {"device", [](const std::string&) { return std::string("/dev/null"); }, "a character device"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::string desktop = c.make(folder.path);
    ASSERT_FALSE(desktop.empty()) << c.name;
    std::vector<std::string> argv = {TembrialPath(), "MINIMIZE", "*"};
    std::string out_path = folder.path + "/stdout", err_path = folder.path + "/stderr";
    ProcessEnd end = RunProcess(argv, TembrialEnv(desktop, ""), out_path, err_path, 20000, folder.path);
    std::string out, err;
    ReadWholeFile(out_path, &out);
    ReadWholeFile(err_path, &err);
    EXPECT_TRUE(end.exited && end.code == 200) << c.name << ": " << DescribeEnd(end);
    EXPECT_EQ(out, "WinCreateMsgQueue() returned (0x1F01)Desktop file \"" + desktop + "\": is " + c.kind +
                       "; a desktop file must be a regular file\n") << c.name;
    EXPECT_EQ(err, "") << c.name;
  }
}

}  // namespace
