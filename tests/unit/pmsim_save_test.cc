// Saving the simulated desktop: only after a change, deterministic and
// loading back to the same desktop, atomic, and under the lock that lets
// runs against one file take turns.
#include <fcntl.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop_load.h"
#include "desktop_save.h"
#include "sample_desktop.h"
#include "sim_fixture.h"

namespace {

// Loads text and renders it again.
std::string Resave(const std::string& text) {
  SimDesktop desk;
  std::string error, out;
  EXPECT_TRUE(ParseDesktop(text.data(), text.size(), "d", &desk, &error)) << error;
  EXPECT_TRUE(RenderDesktop(desk, &out, &error)) << error;
  return out;
}

TEST(PmsimSave, SavedDesktopLoadsBackToTheSameDesktop) {
  std::string sample(SampleDesktopText(), SampleDesktopSize());
  std::string once = Resave(sample);
  EXPECT_EQ(Resave(once), once);
  // Every handle is written, defaults are left out, texts stay bytes.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(once);
  EXPECT_EQ(j["windows"][0]["hwnd"], "0x80000001");
  EXPECT_FALSE(j["windows"][0]["children"][0].contains("pid"));  // inherited
  EXPECT_EQ(j["windows"][3]["text"], "Notes Help -\r\nGetting Started");
  std::string bytes = R"({"windows": [{"text": "\u00c4\u0001", "items": [{"id": 1, "kind": "separator", "style": 3}]}]})";
  EXPECT_EQ(Resave(Resave(bytes)), Resave(bytes));
  EXPECT_NE(Resave(bytes).find("\"style\": \"0x0003\""), std::string::npos);
}

TEST(PmsimSave, SharedSubMenusAreInlineOnceAndCyclesEnd) {
  // Sub-menu 0x100 is shared by two items and leads back to itself.
  const std::string text = R"({"windows": [
    {"items": [{"id": 1, "submenu": "0x100"}]},
    {"items": [{"id": 2, "submenu": {"hwnd": 256, "items": [{"id": 3, "submenu": 256}]}}]}]})";
  std::string saved = Resave(text);
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(saved);
  EXPECT_EQ(j["windows"][0]["items"][0]["submenu"]["hwnd"], "0x00000100");  // first reference: inline
  EXPECT_EQ(j["windows"][0]["items"][0]["submenu"]["items"][0]["submenu"], "0x00000100");
  EXPECT_EQ(j["windows"][1]["items"][0]["submenu"], "0x00000100");
  EXPECT_EQ(Resave(saved), saved);
}

TEST(PmsimSave, NothingIsWrittenWithoutAChange) {
  const std::string text = R"({"windows": [{"text": "A", "state": ["minimized"]}]})";
  SimSession sim(text);
  struct stat before;
  ASSERT_EQ(stat(sim.desktopPath().c_str(), &before), 0);
  EXPECT_TRUE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE));  // already so
  EXPECT_TRUE(WinSetWindowText(0x80000001, "A"));
  EXPECT_TRUE(sim.Stop());
  struct stat after;
  ASSERT_EQ(stat(sim.desktopPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(sim.SavedDesktop(), text);
}

TEST(PmsimSave, AFailedSaveLeavesTheOldFileAndSaysSo) {
  const std::string text = R"({"windows": [{"text": "A"}]})";
  SimSession sim(text);
  EXPECT_TRUE(WinSetWindowText(0x80000001, "B"));
  // Files may not grow past 8 bytes: the new desktop cannot be written
  // completely (this holds for root as well).
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit tiny = old;
  tiny.rlim_cur = 8;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &tiny);
  BOOL ok = sim.Stop();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(ok);
  ERRORID id = 0;
  std::string message = TakeSimError(&id);
  EXPECT_EQ(message.rfind("Desktop file \"" + sim.desktopPath() + "\": cannot write the new file", 0), 0u) << message;
  EXPECT_EQ(id, 0x1F01u);
  EXPECT_EQ(sim.SavedDesktop(), text);
  std::string dir = sim.desktopPath().substr(0, sim.desktopPath().rfind('/'));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // no half file left
}

TEST(PmsimSave, TheNewFileKeepsTheOldMode) {
  SimSession sim(R"({"windows": [{"text": "A"}]})");
  ASSERT_EQ(chmod(sim.desktopPath().c_str(), 0604), 0);
  WinSetWindowText(0x80000001, "B");
  EXPECT_TRUE(sim.Stop());
  struct stat st;
  ASSERT_EQ(stat(sim.desktopPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(nlohmann::json::parse(sim.SavedDesktop())["windows"][0]["text"], "B");
}

TEST(PmsimSave, RunsAgainstOneFileTakeTurns) {
  SimSession sim(R"({"windows": [{"text": "A"}]})");
  sim.Stop();  // the children start their own runs on the file
  const int kRuns = 6;
  std::vector<pid_t> kids;
  for (int i = 0; i < kRuns; ++i) {
    pid_t kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      unsetenv("PMSIM_JOURNAL");
      setenv("PMSIM_DESKTOP", sim.desktopPath().c_str(), 1);
      WinInitialize(0);
      WinCreateMsgQueue(0x00010001, 0);
      usleep(20000);  // hold the lock long enough for the others to queue up
      BOOL ok = WinPostMsg(0x80000001, 0x1000 + i, 0, 0);
      WinDestroyMsgQueue(0x00020001);
      ok = ok && WinTerminate(0x00010001);
      _exit(ok ? 0 : 1);
    }
    kids.push_back(kid);
  }
  for (pid_t kid : kids) {
    int status = 0;
    waitpid(kid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  nlohmann::json saved = nlohmann::json::parse(sim.SavedDesktop());
  EXPECT_EQ(saved["windows"][0]["posted"].size(), (std::size_t)kRuns);  // nobody lost another's message
}

}  // namespace
