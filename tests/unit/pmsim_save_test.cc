// Saving the simulated desktop: only after a change, deterministic and
// loading back to the same desktop, atomic, and under the lock that lets
// runs against one file take turns.
#include <fcntl.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop_file.h"
#include "desktop_load.h"
#include "desktop_save.h"
#include "sample_desktop.h"
#include "sim_fixture.h"
#include "support/test_files.h"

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
  // A saved or captured desktop written to a terminal never controls it: its
  // control characters, C1 and DEL too, are escaped and load back the same.
  std::string controls = R"({"windows": [{"text": "\u001b]0;X\u0007\u009b2J\u007f\u0085\u00a0\u00c3\u00a9"}]})";
  std::string saved = Resave(controls);
  EXPECT_NE(saved.find("\"text\": \"\\u001b]0;X\\u0007\\u009b2J\\u007f\\u0085\xC2\xA0\xC3\x83\xC2\xA9\""), std::string::npos)
      << saved;
  EXPECT_EQ(Resave(saved), saved);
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

// n windows, each the only child of the one before; the innermost holds inner.
std::string Chain(int n, const std::string& inner) {
  std::string json;
  for (int i = 0; i < n; ++i) json += "{\"children\": [";
  json += inner;
  for (int i = 0; i < n; ++i) json += "]}";
  return json;
}

TEST(PmsimSave, TheSavedFormDoesNotGrowWithNesting) {
  // 2,000 windows at the bottom of a chain 250 deep: indentation by depth made
  // this 47 KB file 1 MB long.
  std::string leaves;
  for (int i = 0; i < 2000; ++i) leaves += i ? ",{\"x\":1}" : "{\"x\":1}";
  const std::string text = "{\"windows\": [" + Chain(249, leaves) + "]}";
  std::string saved = Resave(text);
  EXPECT_LT(saved.size(), 2 * text.size() + 24 * 2250) << "about one handle per window more than the file";
  EXPECT_EQ(Resave(saved), saved);

  // The shortest form, used when the readable one does not fit, takes no
  // more than the file it was read from: no handle the reader would give,
  // numbers in decimal, a separator as its style.
  const std::string dense = R"({"windows":[{},{},{"id":5,"posted":[[1,2,3]],"items":[{"style":4,"id":1}]},{"children":[{}]}]})";
  SimDesktop desk;
  std::string error, shortest, again;
  ASSERT_TRUE(ParseDesktop(dense.data(), dense.size(), "d", &desk, &error)) << error;
  ASSERT_TRUE(RenderDesktopAs(desk, SavedForm::kShortest, kMaxDesktopBytes, &shortest, &error)) << error;
  EXPECT_LE(shortest.size(), dense.size() + 1) << shortest;  // + its line end
  SimDesktop back;
  ASSERT_TRUE(ParseDesktop(shortest.data(), shortest.size(), "d", &back, &error)) << error;
  ASSERT_TRUE(RenderDesktopAs(back, SavedForm::kShortest, kMaxDesktopBytes, &again, &error));
  EXPECT_EQ(again, shortest);
  std::string readable;
  ASSERT_TRUE(RenderDesktopAs(back, SavedForm::kReadable, kMaxDesktopBytes, &readable, &error));
  EXPECT_EQ(readable, Resave(dense));  // both forms hold the same desktop
  // A form that outgrows the limit gives up rather than build a file that cannot be read.
  EXPECT_FALSE(RenderDesktopAs(back, SavedForm::kReadable, 40, &readable, &error));
  EXPECT_EQ(error, "");
}

TEST(PmsimSave, ASubMenuReferredToFromDeepDownIsWrittenWhereItFits) {
  // The sub-menu is defined in the second top-level window, but the first
  // reference in the file comes from a menu 255 levels down.
  const std::string menu = R"({"id": 1, "items": [{"id": 2, "submenu": "0x100"}]})";
  const std::string text = "{\"windows\": [" + Chain(254, menu) +
                           R"(, {"items": [{"id": 3, "submenu": {"hwnd": 256, "items": [{"id": 4, "text": "Deep"}]}}]}]})";
  SimDesktop desk;
  std::string error, saved;
  ASSERT_TRUE(ParseDesktop(text.data(), text.size(), "d", &desk, &error)) << error;
  ASSERT_TRUE(RenderDesktop(desk, &saved, &error)) << error;
  SimDesktop back;
  ASSERT_TRUE(ParseDesktop(saved.data(), saved.size(), "d", &back, &error)) << error;
  nlohmann::json j = nlohmann::json::parse(saved);
  EXPECT_EQ(j["windows"][1]["items"][0]["submenu"]["hwnd"], "0x00000100");
  EXPECT_EQ(Resave(saved), saved);
}

// What one run that changes the desktop at `path` left: WinTerminate's
// answer and the error it recorded. The change gives the first window `text`;
// `during` runs after it, before the end.
struct SaveEnd {
  BOOL ok = FALSE;
  std::string error;
};
SaveEnd ChangeAndSave(const std::string& path, const std::function<void()>& during = {}, const char* text = "B") {
  unsetenv("PMSIM_JOURNAL");
  setenv("PMSIM_DESKTOP", path.c_str(), 1);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  EXPECT_TRUE(WinSetWindowText(0x80000001, text));
  if (during) during();
  WinDestroyMsgQueue(hmq);
  SaveEnd end;
  end.ok = WinTerminate(hab);
  end.error = TakeSimError();
  unsetenv("PMSIM_DESKTOP");
  return end;
}

// A folder of its own, removed afterwards.
struct Folder : TempFolder {
  Folder() : TempFolder("pmsim-save") {}
};

const std::string kOld = R"({"windows": [{"text": "A"}]})";
const std::string kOther = R"({"windows": [{"text": "Other"}]})";

TEST(PmsimSave, ALinkStaysALinkAndTheFileItLeadsToIsSaved) {
  Folder dir;
  std::filesystem::create_directory(dir / "real");
  WriteWholeFile(dir / "real/desk.json", kOld);
  std::filesystem::create_symlink("real/desk.json", dir / "desk.json");
  SaveEnd end = ChangeAndSave(dir / "desk.json");
  EXPECT_TRUE(end.ok) << end.error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "desk.json"));
  EXPECT_EQ(nlohmann::json::parse(FileText(dir / "real/desk.json"))["windows"][0]["text"], "B");
  // The new file was made beside the real one, not beside the link.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1);
}

// Files that the save must leave exactly as they were, each with the reason it gives.
TEST(PmsimSave, FilesThatMustNotBeReplacedAreLeftAndTheReasonGiven) {
  struct Case {
    const char* name;
    std::function<void(const Folder&)> before;  // after the file is written
    std::function<void(const Folder&)> during;  // after the run's change
    const char* reason;
    std::string after;  // the file's text afterwards
  };
  const std::vector<Case> cases = {
      {"hard link", [](const Folder& d) { std::filesystem::create_hard_link(d / "desk.json", d / "other.json"); }, {},
       "has 2 hard links, and a new file would split them: not saved", kOld},
      {"read-only", [](const Folder& d) { chmod((d / "desk.json").c_str(), 0444); }, {},
       "is not writable (mode 0444): not saved", kOld},
      {"replaced by an editor", {},
       [](const Folder& d) {
         WriteWholeFile(d / "edit.tmp", kOther);
         std::filesystem::rename(d / "edit.tmp", d / "desk.json");
       },
       "was replaced by another program during the run; this run's changes were not saved", kOther},
      {"edited in place", {},
       [](const Folder& d) { WriteWholeFile(d / "desk.json", R"({"windows": [{"text": "C"}]})"); },
       "was changed by another program during the run; this run's changes were not saved",
       R"({"windows": [{"text": "C"}]})"},
      {"deleted", {}, [](const Folder& d) { std::filesystem::remove(d / "desk.json"); },
       "was deleted during the run; this run's changes were not saved", ""},
  };
  for (const Case& c : cases) {
    Folder dir;
    WriteWholeFile(dir / "desk.json", kOld);
    if (c.before) c.before(dir);
    SaveEnd end = ChangeAndSave(dir / "desk.json", [&] { if (c.during) c.during(dir); });
    EXPECT_FALSE(end.ok) << c.name;
    EXPECT_EQ(end.error, "Desktop file \"" + (dir / "desk.json") + "\": " + c.reason) << c.name;
    EXPECT_EQ(FileText(dir / "desk.json"), c.after) << c.name;
    EXPECT_EQ(std::filesystem::exists(dir / "desk.json"), !c.after.empty()) << c.name << ": a deleted file is not made again";
  }
}

TEST(PmsimSave, AFileSavedByAnotherRunBeforeTheFirstChangeIsReadAgain) {
  // Another program changes the file after this run read it and before this
  // run changes anything: both changes are kept.
  struct Case {
    const char* name;
    std::function<void(const Folder&)> other;
  };
  const std::vector<Case> cases = {
      {"another run renames its desktop over the file",
       [](const Folder& d) {
         WriteWholeFile(d / "new.tmp", R"({"windows": [{"hwnd": "0x80000001", "text": "A"}, {"hwnd": "0x80000002", "text": "Y"}]})");
         std::filesystem::rename(d / "new.tmp", d / "desk.json");
       }},
      {"an edit in place of the same size within the clock's step",
       [](const Folder& d) {
         struct stat st;
         ASSERT_EQ(stat((d / "desk.json").c_str(), &st), 0);
         WriteWholeFile(d / "desk.json", R"({"windows": [{"text": "A"}, {"text": "Y"}]})");
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, (d / "desk.json").c_str(), times, 0), 0);
       }},
  };
  for (const Case& c : cases) {
    Folder dir;
    WriteWholeFile(dir / "desk.json", R"({"windows": [{"text": "A"}, {"text": "Z"}]})");
    unsetenv("PMSIM_JOURNAL");
    setenv("PMSIM_DESKTOP", (dir / "desk.json").c_str(), 1);
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    c.other(dir);
    EXPECT_TRUE(WinSetWindowText(0x80000001, "B")) << c.name;
    WinDestroyMsgQueue(hmq);
    EXPECT_TRUE(WinTerminate(hab)) << c.name << ": " << TakeSimError();
    unsetenv("PMSIM_DESKTOP");
    nlohmann::json saved = nlohmann::json::parse(FileText(dir / "desk.json"));
    EXPECT_EQ(saved["windows"][0]["text"], "B") << c.name;
    EXPECT_EQ(saved["windows"][1]["text"], "Y") << c.name;
  }
}

TEST(PmsimSave, ADesktopGoneBeforeTheFirstChangeFailsThatChange) {
  Folder dir;
  WriteWholeFile(dir / "desk.json", kOld);
  unsetenv("PMSIM_JOURNAL");
  setenv("PMSIM_DESKTOP", (dir / "desk.json").c_str(), 1);
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  std::filesystem::remove(dir / "desk.json");
  EXPECT_FALSE(WinSetWindowText(0x80000001, "B"));
  ERRORID id = 0;
  EXPECT_EQ(TakeSimError(&id), "Desktop file \"" + (dir / "desk.json") + "\": was deleted during the run; this run's changes were not made");
  EXPECT_EQ(id, 0x1F01u);
  WinDestroyMsgQueue(hmq);
  EXPECT_TRUE(WinTerminate(hab));  // nothing was changed, so nothing is lost
  unsetenv("PMSIM_DESKTOP");
  EXPECT_FALSE(std::filesystem::exists(dir / "desk.json"));
}

TEST(PmsimSave, EveryCallThatChangesTheDesktopFirstSeesWhatAnotherRunSaved) {
  // A call that changed the desktop without taking the lock first would find
  // at the save that another run had saved meanwhile, and lose its change.
  const std::string mine = R"({"windows": [
    {"text": "A", "items": [{"id": 1, "submenu": {"items": [{"id": 2}]}}]},
    {"text": "Z"}, {"text": "V", "vanishes": true}]})";
  const std::string theirs = R"({"windows": [
    {"hwnd": "0x80000001", "text": "A", "items": [{"id": 1, "submenu": {"hwnd": "0x80000002", "items": [{"id": 2}]}}]},
    {"hwnd": "0x80000003", "text": "Y"}, {"hwnd": "0x80000004", "text": "V", "vanishes": true}]})";
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const HWND a = 0x80000001;
  const std::vector<Case> cases = {
      {"WinSetWindowPos", [&] { WinSetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE); }},
      {"WinSetWindowText", [&] { WinSetWindowText(a, "B"); }},
      {"WinSetActiveWindow", [&] { WinSetActiveWindow(HWND_DESKTOP, a); }},
      {"WinSetSysModalWindow", [&] { WinSetSysModalWindow(HWND_DESKTOP, a); }},
      {"WinSetSysValue", [&] { WinSetSysValue(HWND_DESKTOP, 20, 800); }},
      {"WinFlashWindow", [&] { WinFlashWindow(a, TRUE); }},
      {"WinPostMsg", [&] { WinPostMsg(a, WM_CLOSE, 0, 0); }},
      {"WinSendMsg MM_DELETEITEM", [&] { WinSendMsg(a, MM_DELETEITEM, MPFROM2SHORT(1, FALSE), 0); }},
      {"WinEndEnumWindows", [&] {
         HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
         while (WinGetNextWindow(e)) {
         }
         WinEndEnumWindows(e);  // the vanishing window goes
       }},
  };
  for (const Case& c : cases) {
    Folder dir;
    WriteWholeFile(dir / "desk.json", mine);
    unsetenv("PMSIM_JOURNAL");
    setenv("PMSIM_DESKTOP", (dir / "desk.json").c_str(), 1);
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WriteWholeFile(dir / "new.tmp", theirs);  // another run's save
    std::filesystem::rename(dir / "new.tmp", dir / "desk.json");
    c.change();
    WinDestroyMsgQueue(hmq);
    EXPECT_TRUE(WinTerminate(hab)) << c.name << ": " << TakeSimError();
    unsetenv("PMSIM_DESKTOP");
    std::string saved = FileText(dir / "desk.json");
    EXPECT_NE(saved, theirs) << c.name << ": this run's change was not saved";
    EXPECT_EQ(nlohmann::json::parse(saved)["windows"][1]["text"], "Y") << c.name << ": the other run's change was lost";
  }
}

TEST(PmsimSave, OwnerAndGroupAreKeptOrTheSaveIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Folder dir;
  WriteWholeFile(dir / "desk.json", kOld);
  ASSERT_EQ(chown((dir / "desk.json").c_str(), 1234, 1235), 0);
  ASSERT_EQ(chmod((dir / "desk.json").c_str(), 0660), 0);
  SaveEnd end = ChangeAndSave(dir / "desk.json");
  EXPECT_TRUE(end.ok) << end.error;
  struct stat st;
  ASSERT_EQ(stat((dir / "desk.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 1235u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  // A user who may write the file and its folder, but may not give a new
  // file to the file's owner: the save is refused and the file kept.
  const std::string before = FileText(dir / "desk.json");
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir / "desk.json").c_str(), 0666), 0);
  pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    SaveEnd refused = ChangeAndSave(dir / "desk.json", {}, "C");
    bool said = refused.error.find("cannot give the new file the old one's owner 1234 and group 1235") != std::string::npos;
    _exit(!refused.ok && said ? 0 : 1);
  }
  int status = 0;
  waitpid(kid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(FileText(dir / "desk.json"), before);
  ASSERT_EQ(stat((dir / "desk.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(PmsimSave, NewFilesLeftByKilledRunsAreRemovedAtTheNextSave) {
  Folder dir;
  WriteWholeFile(dir / "desk.json", kOld);
  WriteWholeFile(dir / "desk.json.tembrial-new-Ab3xZ9", "half a desk");  // as the save names them
  // Only those: a user's files of like names are kept.
  const char* const kept[] = {"desk.json.new-backup", "desk.json.new-Ab3xZ9", "desk.json.tembrial-new-mine",
                              "other.json.tembrial-new-Ab3xZ9"};
  for (const char* name : kept) WriteWholeFile(dir / name, "not the save's");
  SaveEnd end = ChangeAndSave(dir / "desk.json");
  EXPECT_TRUE(end.ok) << end.error;
  EXPECT_FALSE(std::filesystem::exists(dir / "desk.json.tembrial-new-Ab3xZ9"));
  for (const char* name : kept) EXPECT_EQ(FileText(dir / name), "not the save's") << name;
}

// A large desktop file is read through a buffer, a piece at a time: the
// desktop, what is kept of the file for the save and every message are
// those of the whole text read and parsed, whether its lines fit the buffer
// or not (one line of several MiB, a fault past the first buffer).
TEST(PmsimSave, ALargeFileReadInPiecesLoadsAsReadWhole) {
  std::string lines = "{\"windows\": [\n", oneLine = "{\"windows\": [";
  for (int i = 0; i < 60000; ++i) {
    std::string w = std::string(i ? "," : "") + "{\"text\": \"Window " + std::to_string(i) + "\", \"x\": " + std::to_string(i) + "}";
    lines += w + "\n";
    oneLine += w;
  }
  lines += "]}\n";
  oneLine += "]}";
  ASSERT_GT(lines.size(), 2u << 20);
  std::string broken = lines;
  broken.replace(broken.rfind("\"x\""), 3, "\"q\"");
  Folder dir;
  const std::string path = dir / "desk.json";
  for (const std::string* text : {&lines, &oneLine, &broken}) {
    WriteWholeFile(path, *text);
    DesktopFile file, whole;
    SimDesktop desk, wholeDesk;
    std::string error, wholeError, read;
    bool ok = LoadDesktopFile(path, &file, &desk, &error);
    ASSERT_TRUE(ReadDesktopFile(path, &whole, &read, &wholeError)) << wholeError;
    bool wholeOk = ParseDesktop(read.data(), read.size(), path, &wholeDesk, &wholeError);
    EXPECT_EQ(ok, wholeOk);
    EXPECT_EQ(error, wholeError);
    EXPECT_EQ(ok, text != &broken) << error;
    if (ok) {
      EXPECT_EQ(file.read.size, whole.read.size);
      EXPECT_EQ(file.read.sum, whole.read.sum);
      EXPECT_EQ(file.real, whole.real);
      std::string saved, wholeSaved;
      ASSERT_TRUE(RenderDesktopAs(desk, SavedForm::kReadable, kMaxDesktopBytes, &saved, &error)) << error;
      ASSERT_TRUE(RenderDesktopAs(wholeDesk, SavedForm::kReadable, kMaxDesktopBytes, &wholeSaved, &error)) << error;
      EXPECT_EQ(saved, wholeSaved);
    }
    ReleaseDesktopFile(&file);
    ReleaseDesktopFile(&whole);
  }
}

TEST(PmsimSave, ATextLargerThanADesktopFileMayBeIsNotWritten) {
  Folder dir;
  WriteWholeFile(dir / "desk.json", kOld);
  DesktopFile file;
  std::string text, error;
  ASSERT_TRUE(OpenLockedDesktop(dir / "desk.json", &file, &text, &error)) << error;
  EXPECT_FALSE(ReplaceDesktopFile(&file, std::string(kMaxDesktopBytes + 1, ' '), &error));
  EXPECT_EQ(error, "Desktop file \"" + (dir / "desk.json") + "\": the new desktop would be 33554433 bytes, more than the 33554432 a desktop file may have: not saved");
  ReleaseDesktopFile(&file);
  EXPECT_EQ(FileText(dir / "desk.json"), kOld);
}


// The replacement that the save shares with tembrial-capture, on what only a
// capture meets: no file yet, links to none yet, and files it must not replace.
TEST(PmsimSave, TheSharedReplacementFollowsLinksAndRefusesWhatItMustNot) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const Folder&)> make;
    const char* path;     // the path given
    const char* written;  // where the new text goes; null when refused
    ReplaceFault fault;
  };
  const std::vector<Case> cases = {
      {"no file yet", {}, "desk.json", "desk.json", ReplaceFault::kNone},
      {"links to none yet, one from another folder",
       [](const Folder& d) {
         fs::create_directory(d / "sub");
         fs::create_symlink("sub/next.json", d / "desk.json");
         fs::create_symlink("../made.json", d / "sub/next.json");
       },
       "desk.json", "made.json", ReplaceFault::kNone},
      {"hard link",
       [](const Folder& d) {
         WriteWholeFile(d / "desk.json", kOld);
         fs::create_hard_link(d / "desk.json", d / "other.json");
       },
       "desk.json", nullptr, ReplaceFault::kHardLinks},
      {"folder", [](const Folder& d) { fs::create_directory(d / "desk.json"); }, "desk.json", nullptr,
       ReplaceFault::kNotRegular},
      {"missing folder", {}, "missing/desk.json", nullptr, ReplaceFault::kCreate},
      {"read-only, which the save and a capture both refuse",
       [](const Folder& d) {
         WriteWholeFile(d / "desk.json", kOld);
         chmod((d / "desk.json").c_str(), 0444);
       },
       "desk.json", nullptr, ReplaceFault::kReadOnly},
  };
  for (const Case& c : cases) {
    Folder dir;
    if (c.make) c.make(dir);
    std::string real;
    std::string refused;
    ASSERT_TRUE(RealFileOf(dir / c.path, &real, &refused)) << c.name;
    struct stat old;
    bool exists = lstat(real.c_str(), &old) == 0;
    ReplaceResult result;
    EXPECT_EQ(ReplaceRegularFile(real, exists ? &old : nullptr, 0640, "new", &result), c.written != nullptr) << c.name;
    EXPECT_EQ(result.fault, c.fault) << c.name;
    if (c.written) {
      EXPECT_EQ(FileText(dir / c.written), "new") << c.name;
      EXPECT_EQ(fs::status(dir / c.written).permissions(), fs::perms(0640)) << c.name;
      EXPECT_EQ(fs::is_symlink(dir / c.path), std::string(c.path) != c.written) << c.name << ": a link stays a link";
    } else if (exists && S_ISREG(old.st_mode)) {
      EXPECT_EQ(FileText(dir / c.path), kOld) << c.name;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path))
      EXPECT_EQ(entry.path().filename().string().find("new-"), std::string::npos) << c.name << ": left " << entry.path();
  }
  Folder dir;
  fs::create_symlink("loop.json", dir / "loop.json");
  std::string real;
  std::string refused;
  EXPECT_FALSE(RealFileOf(dir / "loop.json", &real, &refused));
  EXPECT_EQ(errno, ELOOP);
}

// Links in a sticky folder that anyone may write are followed only as the
// kernel's fs.protected_symlinks follows them: the user's own, or the folder
// owner's; another user's is refused, dangling or not, and wherever in the
// path it stands. The test is root (giving links to others needs it); the
// same rule as another user is shown by tests/capture.
TEST(PmsimSave, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  namespace fs = std::filesystem;
  const uid_t kOther = 65534;
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    const char* path;  // within the folder "tmp"
    bool followed;
  };
  const std::vector<Case> cases = {
      {"another user's dangling link", 01777, 0, kOther, "tmp/desk.json", false},
      {"another user's link to a file that exists", 01777, 0, kOther, "tmp/old.json", false},
      {"another user's link to a folder, a part of the path", 01777, 0, kOther, "tmp/dir/desk.json", false},
      {"the user's own link", 01777, 0, 0, "tmp/desk.json", true},
      {"the folder owner's link", 01777, kOther, kOther, "tmp/desk.json", true},
      {"a folder that is not sticky", 0777, 0, kOther, "tmp/desk.json", true},
      {"a sticky folder that only its owner may write", 01755, 0, kOther, "tmp/desk.json", true},
  };
  for (const Case& c : cases) {
    Folder dir;
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "home");
    WriteWholeFile(dir / "home/old.json", kOld);
    fs::create_symlink("../home/made.json", dir / "tmp/desk.json");
    fs::create_symlink("../home/old.json", dir / "tmp/old.json");
    fs::create_symlink("../home", dir / "tmp/dir");
    for (const char* link : {"tmp/desk.json", "tmp/old.json", "tmp/dir"})
      ASSERT_EQ(lchown((dir / link).c_str(), c.linkOwner, c.linkOwner), 0) << c.name;
    ASSERT_EQ(chown((dir / "tmp").c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod((dir / "tmp").c_str(), c.folderMode), 0);
    std::string real, refused;
    bool followed = RealFileOf(dir / c.path, &real, &refused);
    EXPECT_EQ(followed, c.followed) << c.name << ": " << real;
    if (c.followed) {
      EXPECT_EQ(real.substr(0, (dir / "home/").size()), dir / "home/") << c.name;
    } else {
      EXPECT_EQ(errno, EACCES) << c.name;
      EXPECT_EQ(refused, dir / std::string(c.path).substr(0, std::string(c.path).find('/', 4))) << c.name;
    }
  }

  // The simulation reads no desktop through such a link, so never saves there.
  Folder dir;
  fs::create_directory(dir / "tmp");
  WriteWholeFile(dir / "desk.json", kOld);
  fs::create_symlink("../desk.json", dir / "tmp/desk.json");
  ASSERT_EQ(lchown((dir / "tmp/desk.json").c_str(), kOther, kOther), 0);
  ASSERT_EQ(chmod((dir / "tmp").c_str(), 01777), 0);
  DesktopFile file;
  std::string text, error;
  EXPECT_FALSE(ReadDesktopFile(dir / "tmp/desk.json", &file, &text, &error));
  EXPECT_EQ(error, "Desktop file \"" + (dir / "tmp/desk.json") + "\": leads through \"" + (dir / "tmp/desk.json") +
                       "\", another user's symbolic link in a sticky folder that anyone may write, which is not followed");
}

}  // namespace
