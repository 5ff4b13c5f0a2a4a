// The simulated PM reading desktop files: handles, defaults, and the exact
// message of every kind of fault, which leaves the desktop empty, makes every
// later call fail and leaves the file untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop_load.h"
#include "sim_fixture.h"
#include "support/test_files.h"

namespace {

// The whole buffer size goes in, so a text of up to 299 characters comes back with its NUL. The
// returned length is dropped, so hwnd has to name a window of the loaded desktop.
std::string Text(HWND hwnd) {
  char buf[300];
  WinQueryWindowText(hwnd, sizeof buf, buf);
  return buf;
}

// The name 0x80000002 stands later in the document than the menu that would have taken it, so
// named handles have to be known before any are given out. The result is A 0x80000001, the menu
// 0x80000003, its inline sub-menu 0x80000004 and C 0x80000005.
TEST(PmsimLoad, HandlesFollowDocumentOrderAndSkipNamedOnes) {
  // Inline sub-menus take handles where they begin; 0x80000002 is named, so skipped.
  SimSession sim(R"({"windows": [
    {"text": "A", "children": [{"id": "0x8005", "items": [{"id": 1, "submenu": {"items": []}}]}]},
    {"hwnd": "0x80000002", "text": "B"},
    {"text": "C"}]})");
  // None of the three top-level windows gives an id, and the search for id 0 finds A, the first of
  // them.
  HWND a = WinWindowFromID(HWND_DESKTOP, 0);
  EXPECT_EQ(a, 0x80000001u);
  EXPECT_EQ(WinWindowFromID(a, 0x8005), 0x80000003u);
  EXPECT_EQ(Text(0x80000002), "B");
  EXPECT_EQ(Text(0x80000005), "C");
  MENUITEM mi{};
  // Process 0 (the program itself) owns no window; query through a block of its own.
  void* block = nullptr;
  // MM_QUERYITEM writes the item through the pointer in its second parameter, and the write counts
  // as the menu's process's. A plain local would not be reachable for it, so the item goes into
  // shared memory that process 1, the default owner of windows, is given for writing.
  ASSERT_EQ(DosAllocSharedMem(&block, nullptr, 4096, 0x313), 0u);
  ASSERT_EQ(DosGiveSharedMem(block, 1, PAG_WRITE), 0u);
  EXPECT_EQ(LONGFROMMR(WinSendMsg(0x80000003, MM_QUERYITEM, MPFROM2SHORT(1, FALSE), MPFROMP(block))), 1u);
  // The item is copied out of the shared block into a local before its fields are read.
  std::memcpy(&mi, block, sizeof mi);
  EXPECT_EQ(mi.hwndSubMenu, 0x80000004u);
  // An inline sub-menu is no child of its menu: its parent is the object window, and the item's
  // hwndSubMenu is what leads to it.
  EXPECT_EQ(WinQueryWindow(0x80000004, QW_PARENT), HWND_OBJECT);
  EXPECT_EQ(WinQueryWindow(a, QW_PARENT), HWND_DESKTOP);
}

// No handle is named here, so they follow the document: Top 0x80000001, Kid ...02, Owned ...03,
// OwnedAcross ...04, the menu ...05, its sub-menu ...06 and Plain ...07.
TEST(PmsimLoad, DefaultsInheritProcessAndFrameOwner) {
  SimSession sim(R"({"windows": [
    {"text": "Top", "pid": 7, "tid": 3, "children": [
      {"text": "Kid"},
      {"text": "Owned", "owner": "0x80000002"},
      {"text": "OwnedAcross", "owner": "0x80000001"},
      {"id": 5, "items": [{"id": 1, "submenu": {"items": [{"id": 2}]}}]}]},
    {"text": "Plain"}]})");
  PID pid = 0;
  TID tid = 0;
  // Kid names neither process nor thread and takes both from its parent, Top.
  WinQueryWindowProcess(0x80000002, &pid, &tid);
  EXPECT_EQ(pid, 7u);
  EXPECT_EQ(tid, 3u);
  WinQueryWindowProcess(0x80000006, &pid, &tid);  // the inline sub-menu: the menu's process
  EXPECT_EQ(pid, 7u);
  // Plain comes after Top but is not inside it, so it gets the default process 1 and not Top's 7.
  WinQueryWindowProcess(0x80000007, &pid, &tid);
  EXPECT_EQ(pid, 1u);
  EXPECT_EQ(WinQueryWindow(0x80000003, QW_FRAMEOWNER), 0x80000002u);  // owner shares the parent
  // The owner itself is kept even where it gives no frame owner: OwnedAcross is a child of Top,
  // while its owner, Top, is a child of the desktop.
  EXPECT_EQ(WinQueryWindow(0x80000004, QW_OWNER), 0x80000001u);
  EXPECT_EQ(WinQueryWindow(0x80000004, QW_FRAMEOWNER), 0u);  // owner has another parent
}

// The escapes are JSON's, since the literal is raw. U+00C4 has to become the single byte 0xC4 and
// not its two UTF-8 bytes, and control characters pass unchanged.
TEST(PmsimLoad, TextsAreBytes) {
  SimSession sim(R"({"windows": [{"text": "A\r\n\u00c4\u0019"}]})");
  EXPECT_EQ(Text(0x80000001), "A\r\n\xC4\x19");
}

// Each bad file and the message that names the place and the fault.
TEST(PmsimLoad, FaultsAreReportedExactly) {
  struct Case { const char* json; const char* message; };
  // Broken JSON is placed by line and column, counted from 1: the first text has 13 characters, so
  // its end is column 14. Faults in well-formed JSON are placed by the path to the field, with
  // list indexes from 0. The file name in front is left out here and added by the loop.
  const Case cases[] = {
      {"{\"windows\": [", "line 1, column 14: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"{\n  \"windows\": [\n    {\"text\": \"A\",}\n  ]\n}", "line 3, column 18: syntax error while parsing object key - unexpected '}'; expected string literal"},
      {"[]", "top level: expected an object"},
      {R"({"window": []})", "window: unknown field"},
      {R"({"windows": [{"text": "A", "colour": 1}]})", "windows[0].colour: unknown field"},
      {R"({"windows": [{"x": "10"}]})", "windows[0].x: expected a whole number from -2147483648 to 2147483647"},
      {R"({"windows": [{"id": -1}]})", "windows[0].id: expected a number from 0 to 4294967295 (or a \"0x...\" string)"},
      {R"({"windows": [{"hwnd": "0x1FFFFFFFF"}]})", "windows[0].hwnd: expected a number from 0 to 4294967295 (or a \"0x...\" string)"},
      {R"({"windows": [{"text": 5}]})", "windows[0].text: expected a text"},
      {R"({"windows": [{"text": "\u20ac"}]})", "windows[0].text: character U+20AC is above U+00FF"},
      {R"({"windows": [{"hwnd": "0x100"}, {"hwnd": 256}]})", "windows[1].hwnd: handle 0x00000100 is already used at windows[0].hwnd"},
      {R"({"windows": [{"hwnd": 5}]})", "windows[0].hwnd: handle 0x00000005 is reserved (0 to 5 belong to PM)"},
      {R"({"windows": [{"owner": "0x80000009"}]})", "windows[0].owner: handle 0x80000009 names no window"},
      {R"({"active": 4096})", "active: handle 0x00001000 names no window"},
      {R"({"windows": [{"hwnd": 256}, {"items": [{"submenu": 256}]}]})", "windows[1].items[0].submenu: window 0x00000100 is not a menu window (it has no \"items\")"},
      {R"({"windows": [{"children": [{"state": ["minimized", "big"]}]}]})", "windows[0].children[0].state[1]: expected \"minimized\", \"maximized\", \"hidden\" or \"deactivated\""},
      {R"({"windows": [{"items": [{"id": 65536}]}]})", "windows[0].items[0].id: expected a number from 0 to 65535 (or a \"0x...\" string)"},
      {R"({"windows": [{"items": [{"kind": "bar"}]}]})", "windows[0].items[0].kind: expected \"separator\""},
      {R"({"windows": [{"posted": [[1, 2]]}]})", "windows[0].posted[0]: expected [msg, mp1, mp2]"},
      {R"({"sysValues": {"300": 1}})", "sysValues.300: a system value index is a decimal number from 0 to 255"},
      {R"({"sysValues": {" 07": 1}})", "sysValues. 07: a system value index is a decimal number from 0 to 255"},
      {R"({"sysValues": {"+7": 1}})", "sysValues.+7: a system value index is a decimal number from 0 to 255"},
      {R"({"sysValues": {"07": 1}})", "sysValues.07: a system value index is a decimal number from 0 to 255"},
      {R"({"sysValues": {"7": 1, "8": 2, "7": 3}})", "sysValues.7: given more than once"},
      {R"({"windows": [{"text": "A", "x": 1, "text": "B"}]})", "windows[0].text: given more than once"},
      {R"({"faults": [{"call": "DosBeep", "rc": 1, "rc": 2}]})", "faults[0].rc: given more than once"},
      {R"({"windows": [{"id": "0x0x5"}]})", "windows[0].id: expected a number from 0 to 4294967295 (or a \"0x...\" string)"},
      {R"({"windows": [{"id": "0x-5"}]})", "windows[0].id: expected a number from 0 to 4294967295 (or a \"0x...\" string)"},
      {R"({"windows": [{"id": "0x 5"}]})", "windows[0].id: expected a number from 0 to 4294967295 (or a \"0x...\" string)"},
      {R"({"windows": [{"id": "0x+5"}]})", "windows[0].id: expected a number from 0 to 4294967295 (or a \"0x...\" string)"},
      {R"({"faults": [{"call": "WinFly", "error": 1}]})", "faults[0].call: expected the name of a PM or control-program operation"},
      {R"({"faults": [{"call": "WinPostMsg"}]})", "faults[0].error: missing: a failing PM call needs its error id"},
      {R"({"faults": [{"call": "DosBeep", "error": 1}]})", "faults[0].rc: missing: a failing control-program call needs its return code"},
      {R"({"faults": [{"call": "WinQueryWindowPos", "msg": 1, "error": 1}]})", "faults[0].msg: only WinPostMsg and WinSendMsg faults take a message"},
      {R"({"faults": [{"call": "WinQueryWindowPos", "fl": 1, "error": 1}]})", "faults[0].fl: only WinSetWindowPos faults take flags (and WinFlashWindow's 1, FLASH ON)"},
      {R"({"faults": [{"call": "WinSetWindowPos", "fl": 0, "error": 1}]})", "faults[0].fl: expected flags other than 0: a fault's flags name the calls it takes"},
      {R"({"faults": [{"call": "WinFlashWindow", "fl": 2, "error": 1}]})", "faults[0].fl: only WinSetWindowPos faults take flags (and WinFlashWindow's 1, FLASH ON)"},
      {R"({"faults": [{"call": "WinPostMsg", "id": 1, "error": 1}]})", "faults[0].id: only WinWindowFromID faults take an id"},
      {R"({"faults": [{"call": "WinPostMsg", "passes": true, "error": 1}]})", "faults[0].error: a fault that passes fails with nothing"},
  };
  for (const Case& c : cases) {
    // A fresh desktop for each case keeps one case's windows from hiding or causing another's
    // failure.
    SimDesktop desk;
    std::string error;
    EXPECT_FALSE(ParseDesktop(c.json, std::strlen(c.json), "d.json", &desk, &error)) << c.json;
    EXPECT_EQ(error, std::string("Desktop file \"d.json\", ") + c.message) << c.json;
    // Some cases fail only after a good window, such as the handle used twice, and even then no
    // half-read desktop may remain.
    EXPECT_TRUE(desk.windows.empty());
  }
}

TEST(PmsimLoad, AMenuTooLongForPmsPositionsIsRefused) {
  // Positions are signed 16-bit numbers: 32,767 items are served whole, one more is refused.
  auto menu = [](std::size_t n) {
    // The comma goes before every item but the first: menu(3) gives {"windows": [{"items":
    // [{},{},{}]}]}.
    std::string json = "{\"windows\": [{\"items\": [";
    for (std::size_t i = 0; i < n; ++i) json += i ? ",{}" : "{}";
    return json + "]}]}";
  };
  SimDesktop desk;
  std::string error;
  std::string most = menu(kMaxMenuItems);
  EXPECT_TRUE(ParseDesktop(most.data(), most.size(), "d", &desk, &error)) << error;
  EXPECT_EQ(desk.Items(desk.windows.Record(0)).size(), kMaxMenuItems);
  // The count is far over the limit, yet the message has to name index 32767, the first item too
  // many, and not the last one.
  std::string over = menu(65536);
  EXPECT_FALSE(ParseDesktop(over.data(), over.size(), "d", &desk, &error));
  EXPECT_EQ(error, "Desktop file \"d\", windows[0].items[32767]: a menu has at most 32767 items, since PM numbers their positions from 0 to 32766");
}

// n windows, each the only child of the one before.
std::string Nested(int n) {
  // The first loop opens n - 1 windows and puts an empty one innermost, and the second closes
  // those n - 1. Nested(2) gives {"windows": [{"children": [{}]}]}. n has to be at least 1 for any
  // window to appear.
  std::string json = "{\"windows\": [";
  for (int i = 0; i < n; ++i) json += i + 1 < n ? "{\"children\": [" : "{}";
  for (int i = 1; i < n; ++i) json += "]}";
  return json + "]}";
}

TEST(PmsimLoad, NestingIsBounded) {
  SimDesktop desk;
  std::string error;
  std::string ok = Nested(kMaxNesting);
  EXPECT_TRUE(ParseDesktop(ok.data(), ok.size(), "d", &desk, &error)) << error;
  std::string deeper = Nested(kMaxNesting + 1);
  EXPECT_FALSE(ParseDesktop(deeper.data(), deeper.size(), "d", &desk, &error));
  // Only the end of the place is compared, because the front of so long a path is not kept whole.
  EXPECT_NE(error.find("children[0]: windows and sub-menus are nested deeper than 256"), std::string::npos) << error;
  EXPECT_LT(error.size(), 200u);  // a deep place is shortened
  std::string huge = Nested(10000);  // far too deep to walk: refused before parsing
  EXPECT_FALSE(ParseDesktop(huge.data(), huge.size(), "d", &desk, &error));
  // The opening text is 13 characters and two levels, and each further window adds 14 characters
  // and two levels. After 515 of them the text is 1032 levels deep at column 7223, so the next
  // brace, at 7224, is one too many.
  EXPECT_EQ(error, "Desktop file \"d\", line 1, column 7224: nested deeper than 1032 levels");
}

// Starts the simulation on the given settings and returns the error that the start left.
std::string StartWith(const std::string& desktop, const std::string& journal, ERRORID* id) {
  // The settings are read from the environment at the start of PM, so they are set before
  // WinInitialize. An empty journal name means that the variable is absent, which also clears one
  // left from outside.
  setenv("PMSIM_DESKTOP", desktop.c_str(), 1);
  if (journal.empty()) unsetenv("PMSIM_JOURNAL");
  else setenv("PMSIM_JOURNAL", journal.c_str(), 1);
  EXPECT_EQ(WinInitialize(0), 0x00010001u);  // the anchor block comes back in any case
  EXPECT_EQ(WinCreateMsgQueue(0x00010001, 0), 0x00020001u);
  std::string message = TakeSimError(id);
  EXPECT_EQ(WinQueryWindowText(HWND_DESKTOP, 0, nullptr), 0);  // a later call fails the same way
  // It starts at 0 so that the comparison with the first id shows that the later call recorded an
  // error of its own.
  ERRORID again = 0;
  EXPECT_EQ(TakeSimError(&again), message);
  EXPECT_EQ(again, *id);
  // The queue goes before the anchor block it belongs to, and both go before the next start. The
  // checks above are EXPECTs, so this clearing up runs even when one of them fails.
  WinDestroyMsgQueue(0x00020001);
  WinTerminate(0x00010001);
  unsetenv("PMSIM_DESKTOP");
  unsetenv("PMSIM_JOURNAL");
  return message;
}

TEST(PmsimLoad, UnusableFilesMakeEveryCallFail) {
  TempFolder dir("pmsim-load");
  ERRORID id = 0;
  std::string missing = dir.path + "/none.json";
  EXPECT_EQ(StartWith(missing, "", &id), "Desktop file \"" + missing + "\": cannot open (No such file or directory)");
  EXPECT_EQ(id, 0x1F01u);
  EXPECT_FALSE(std::filesystem::exists(missing));  // no file is created

  std::string big = dir.path + "/big.json";
  int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  // 100 << 20 is 104857600 bytes, about three times the limit of 33554432.
  ASSERT_EQ(ftruncate(fd, 100 << 20), 0);  // sparse: refused by its size, never read
  close(fd);
  EXPECT_EQ(StartWith(big, "", &id),
            "Desktop file \"" + big + "\": 104857600 bytes, more than the 33554432 a desktop file may have");

  std::string good = dir.path + "/good.json";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // simulation opens the file. The desktop is good, which leaves the journal as the only possible
  // fault.
  std::ofstream(good) << R"({"windows": [{"text": "A"}]})";
  // The folders do not exist, so the journal cannot be created either.
  std::string journal = dir.path + "/no/such/dir/j.log";
  EXPECT_EQ(StartWith(good, journal, &id),
            "Journal file \"" + journal + "\": cannot open for appending (No such file or directory)");
  EXPECT_EQ(id, 0x1F01u);
}

TEST(PmsimLoad, BadDesktopIsLeftUntouchedAndNothingSucceeds) {
  // The window is valid and only the last field is unknown, so a loader that kept what it had read
  // so far would show window A.
  const std::string bad = R"({"windows": [{"text": "A"}], "extra": 1})";
  SimSession sim(bad);
  ERRORID id = 0;
  EXPECT_EQ(TakeSimError(&id), "Desktop file \"" + sim.desktopPath() + "\", extra: unknown field");
  HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
  EXPECT_EQ(henum, 0u);
  EXPECT_EQ(TakeSimError(&id).substr(0, 13), "Desktop file ");
  // 0x80000001 is the handle that A would have had.
  EXPECT_FALSE(WinPostMsg(0x80000001, WM_CLOSE, 0, 0));
  // Stopping also reports failure. It comes before the file is compared, so a save at the end of
  // the session would be noticed.
  EXPECT_EQ(sim.Stop(), FALSE);
  EXPECT_EQ(sim.SavedDesktop(), bad);
  // The journal is still written for a bad desktop, and it shows the anchor block that the start
  // returns in spite of the fault.
  EXPECT_EQ(sim.JournalLines("WinInitialize"), std::vector<std::string>{"WinInitialize(0) = 0x00010001"});
}

}  // namespace
