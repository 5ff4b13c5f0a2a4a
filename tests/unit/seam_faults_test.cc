// Faults staged by TEMBRIAL_FAULTS: on the simulation they fire after the
// desktop file's own, journal like them, last one run and never reach the
// saved desktop; a faults file that cannot be used fails the start with a
// message that says where and why.
#include <gtest/gtest.h>

#include <filesystem>

#include "pm/pm.h"
#include "sim_fixture.h"
#include "support/test_files.h"

namespace {

// Writes text to a faults file and points TEMBRIAL_FAULTS at it while in scope.
class FaultsFile {
 public:
  // The path is built from folder_.path, so folder_ must be declared before path_: members are
  // constructed in the order of their declaration. An empty folder path falls back to
  // /tmp/faults.json.
  explicit FaultsFile(const std::string& text) : path_((folder_.path.empty() ? std::string("/tmp") : folder_.path) + "/faults.json") {
    WriteWholeFile(path_, text);
    // PM reads the variable at its start, so a FaultsFile must exist before the SimSession that is
    // to see it.
    setenv("TEMBRIAL_FAULTS", path_.c_str(), 1);
  }
  // The variable is removed, not put back to an earlier value; the file itself goes with folder_.
  ~FaultsFile() { unsetenv("TEMBRIAL_FAULTS"); }
  FaultsFile(const FaultsFile&) = delete;
  FaultsFile& operator=(const FaultsFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  TempFolder folder_{"faultstest"};
  std::string path_;
};

// The same desktop and faults file serve two runs. Both runs expect the same results, so a fault
// spent by its "times" in the first run must be fresh again in the second.
TEST(SeamFaults, FileFaultsFireAfterTheDesktopsOwnAndLastOneRun) {
  const std::string desktop = R"({"windows": [{"text": "A"}, {"text": "B"}], "faults": [
    {"call": "WinSetWindowPos", "hwnd": "0x80000001", "error": "0x1234", "message": "Desktop's", "times": 1}]})";
  // Entries with "times": 1 are spent after one call, the others go on firing. Keys such as hwnd,
  // msg, fl and id narrow an entry to some calls: msg 0x29 is WM_CLOSE, so a WM_QUIT to the same
  // window is still served.
  FaultsFile faults(R"({"comment": "error paths", "faults": [
    {"call": "WinSetWindowPos", "error": "0x3201", "message": "Window is locked", "times": 1},
    {"call": "WinPostMsg", "hwnd": "0x80000002", "msg": "0x29", "error": 5, "message": "Queue full"},
    {"call": "WinSetWindowPos", "fl": "0x1C00", "error": 7, "message": "No state changes"},
    {"call": "WinWindowFromID", "id": "0x8005", "error": 8, "message": "No menus"},
    {"call": "WinFlashWindow", "fl": 1, "error": 9, "message": "Not the active one"},
    {"call": "WinGetErrorInfo", "error": 6, "message": "No record", "times": 1},
    {"call": "DosBeep", "rc": 395}]})");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    SimSession sim(desktop);
    ERRORID id = 0;
    // This direct call uses up the single WinGetErrorInfo fault. TakeSimError reads errors through
    // the same call, so without "times": 1 every later check here would get an empty message.
    EXPECT_EQ(WinGetErrorInfo(0), nullptr);  // staged: it fails with its own error
    EXPECT_EQ(TakeSimError(&id), "No record");
    EXPECT_FALSE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, SWP_HIDE));
    EXPECT_EQ(TakeSimError(&id), "Desktop's");  // the desktop file's faults come first
    // The identical call now meets the file's fault, as the desktop's single one is spent.
    EXPECT_FALSE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, SWP_HIDE));
    EXPECT_EQ(TakeSimError(&id), "Window is locked");
    EXPECT_EQ(id, 0x3201u);
    // Both single faults are gone, and the flags entry does not match: SWP_HIDE is 0x10, which
    // shares no bit with 0x1C00. So the third identical call succeeds.
    EXPECT_TRUE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, SWP_HIDE));
    EXPECT_TRUE(WinPostMsg(0x80000002, WM_QUIT, 0, 0));
    EXPECT_FALSE(WinPostMsg(0x80000002, WM_CLOSE, 0, 0));
    // A control-program fault shows in the return value itself; no PM error is read for it.
    EXPECT_EQ(DosBeep(440, 10), 395u);
    // The two staged failures are journalled with result 0 exactly as a real refusal would be,
    // followed by the served call with 1.
    EXPECT_EQ(sim.JournalLines("WinSetWindowPos"),
              (std::vector<std::string>{"WinSetWindowPos(0x80000001, 0x00000003, 0, 0, 0, 0, 0x00000010) = 0",
                                        "WinSetWindowPos(0x80000001, 0x00000003, 0, 0, 0, 0, 0x00000010) = 0",
                                        "WinSetWindowPos(0x80000001, 0x00000003, 0, 0, 0, 0, 0x00000010) = 1"}));
    EXPECT_EQ(sim.JournalLines("DosBeep"), std::vector<std::string>{"DosBeep(440, 10) = 395"});
    // TakeSimError adds WinGetErrorInfo lines of its own, so only the first line belongs to the
    // staged failure.
    EXPECT_EQ(sim.JournalLines("WinGetErrorInfo").front(), "WinGetErrorInfo(0x00000000) = NULL");
    // Flags and ids pick out some calls of an operation, as a capture keeps them.
    EXPECT_FALSE(WinSetWindowPos(0x80000002, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE));
    // One shared bit is enough: SWP_MINIMIZE is 0x0400, only a part of the entry's 0x1C00.
    EXPECT_EQ(TakeSimError(&id), "No state changes");
    EXPECT_TRUE(WinSetWindowPos(0x80000002, HWND_TOP, 1, 2, 0, 0, SWP_MOVE));
    // FID_MENU is 0x8005, the id that the entry names.
    EXPECT_EQ(WinWindowFromID(0x80000002, FID_MENU), 0u);
    EXPECT_EQ(TakeSimError(&id), "No menus");
    // Id 7 also gives 0, but because the window has no such child. Only the empty message tells
    // this answer from a staged failure.
    EXPECT_EQ(WinWindowFromID(0x80000002, 7), 0u);
    EXPECT_EQ(TakeSimError(&id), "");
    // FLASH ON is refused, OFF is served.
    EXPECT_FALSE(WinFlashWindow(0x80000002, TRUE));
    EXPECT_EQ(TakeSimError(&id), "Not the active one");
    EXPECT_TRUE(WinFlashWindow(0x80000002, FALSE));
    // Ending PM is what saves the desktop. Read earlier, the file would still hold the text that
    // the fixture wrote, and the two checks below would prove nothing.
    ASSERT_TRUE(sim.Stop());
    // The saved desktop keeps its own faults and gets none of the file's.
    std::string saved = sim.SavedDesktop();
    EXPECT_NE(saved.find("Desktop's"), std::string::npos);
    EXPECT_EQ(saved.find("Window is locked"), std::string::npos);
  }
  // Cleared by hand because faults is still in scope; its destructor then unsets a variable that
  // is already gone, which does nothing.
  unsetenv("TEMBRIAL_FAULTS");
  SimSession plain(desktop);
  // The same WM_CLOSE and DosBeep were refused in both runs above, so their success shows that the
  // faults came from the file alone.
  EXPECT_TRUE(WinPostMsg(0x80000002, WM_CLOSE, 0, 0));
  EXPECT_EQ(DosBeep(440, 10), 0u);
}

// Each text is wrong in one way, and the whole message is compared, so a change of wording or of
// the reported position, such as faults[1].error, must be made here too.
TEST(SeamFaults, AnUnusableFaultsFileFailsTheStartSayingWhereAndWhy) {
  struct Case {
    const char* text;
    const char* said;  // after "Faults file "<path>""
  } cases[] = {
      {"[]", R"(: expected an object with "faults")"},
      {"{\"faults\": [", ": not valid JSON"},
      {R"({"windows": []})", ", windows: unknown field"},
      {R"({"faults": {}})", ", faults: expected an array"},
      {R"({"faults": [7]})", ", faults[0]: expected an object"},
      {R"({"faults": [{"error": 1}]})", ", faults[0].call: missing: a fault names the call that fails"},
      {R"({"faults": [{"call": "WinFrobnicate", "error": 1}]})",
       ", faults[0].call: expected the name of a PM or control-program operation"},
      {R"({"faults": [{"call": "DosBeep", "rc": 1}, {"call": "DosBeep", "error": 1, "rc": 1}]})",
       R"(, faults[1].error: a control-program call fails with "rc", not a PM error)"},
      {R"({"faults": [{"call": "DosBeep"}]})", ", faults[0].rc: missing: a failing control-program call needs its return code"},
      {R"({"faults": [{"call": "WinTerminate", "error": 1, "rc": 2}]})",
       R"(, faults[0].rc: a PM call fails with "error" and "message", not an rc)"},
      {R"({"faults": [{"call": "WinSetWindowPos", "error": 1, "msg": 41}]})",
       ", faults[0].msg: only WinPostMsg and WinSendMsg faults take a message"},
      {R"({"faults": [{"call": "WinPostMsg", "error": 1, "fl": 1}]})", ", faults[0].fl: only WinSetWindowPos faults take flags (and WinFlashWindow's 1, FLASH ON)"},
      {R"({"faults": [{"call": "WinSetWindowPos", "error": 1, "fl": 0}]})",
       ", faults[0].fl: expected flags other than 0: a fault's flags name the calls it takes"},
      {R"({"faults": [{"call": "WinQueryWindow", "error": 1, "id": 1}]})", ", faults[0].id: only WinWindowFromID faults take an id"},
      {R"({"faults": [{"call": "WinPostMsg", "error": "0x100000000"}]})",
       R"(, faults[0].error: expected a number from 0 to 4294967295 (or a "0x..." string))"},
      {R"({"faults": [{"call": "WinPostMsg", "error": 1, "message": "\u0100"}]})",
       ", faults[0].message: expected a text of characters U+0000 to U+00FF"},
      {R"({"faults": [[[[[[[[[]]]]]]]]]})", ": nested deeper than 8 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Declared before sim, so the file and the variable outlast the session that uses them.
    FaultsFile faults(c.text);
    SimSession sim(R"({"windows": [{"text": "A"}]})");
    ERRORID id = 0;
    // Taking the error also clears it, so the same message after the next call must have been
    // recorded anew by that call.
    EXPECT_EQ(TakeSimError(&id), "Faults file \"" + faults.path() + "\"" + c.said);
    EXPECT_EQ(id, 0x1F01u);
    // Nothing of the desktop is served: every call fails with the start's error.
    EXPECT_FALSE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, SWP_HIDE));
    EXPECT_EQ(TakeSimError(&id), "Faults file \"" + faults.path() + "\"" + c.said);
  }
  // The file is written and then removed, which leaves the variable naming a path that does not
  // exist; the text "{}" is never read.
  FaultsFile missing("{}");
  std::filesystem::remove(missing.path());
  SimSession sim("{}");
  EXPECT_EQ(TakeSimError(), "Faults file \"" + missing.path() + "\": No such file or directory");
}

}  // namespace
