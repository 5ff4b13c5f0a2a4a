// What each operation of the simulated PM does to the desktop, which errors
// it records, how staged faults fire, and the exact journal lines.
#include <gtest/gtest.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "sim_fixture.h"

namespace {

// Calls the simulated PM through its Win and Dos functions and checks the answers, the error
// record, the saved desktop and the journal text. A test starts a SimSession from a JSON desktop,
// acts on windows by literal handle and takes recorded errors with TakeSimError, which also
// empties the record for the next check. Tests that read the saved desktop call Stop first,
// because the file is written at the end of the run. Windows without a "hwnd" are numbered from
// 0x80000001 in document order, a parent before its children, so a window added to a desktop text
// shifts the handles after it.
const char* const kDesk = R"({"windows": [
  {"text": "Notes", "pid": 2, "x": 10, "y": 20, "cx": 300, "cy": 200, "state": ["minimized"],
   "children": [{"text": "Child", "id": "0x8005"}, {"text": "Second", "id": 7}]},
  {"text": "Gone", "vanishes": true, "children": [{"text": "GoneKid"}]},
  {"text": "Other", "owner": "0x80000001"}],
 "active": "0x80000001"})";
// Handles: Notes 0x80000001, Child ...02, Second ...03, Gone ...04, GoneKid ...05, Other ...06.

SWP Pos(HWND hwnd) {
  // EXPECT_TRUE does not leave the function, so a failed query still returns swp; the zeros keep
  // the caller from comparing uninitialised values.
  SWP swp{};
  EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
  return swp;
}

// Only top-level windows are enumerated, "Gone" among them although it is marked as vanishing. It
// and its child stay usable until WinEndEnumWindows, which is the call that destroys them.
TEST(PmsimOps, EnumerationIsASnapshotAndVanishingWindowsGoAtItsEnd) {
  SimSession sim(kDesk);
  HENUM henum = WinBeginEnumWindows(HWND_DESKTOP);
  EXPECT_EQ(henum, 0x00030001u);
  std::vector<HWND> seen;
  for (HWND h; (h = WinGetNextWindow(henum)) != 0;) seen.push_back(h);
  EXPECT_EQ(seen, (std::vector<HWND>{0x80000001, 0x80000004, 0x80000006}));
  char buf[300];
  EXPECT_EQ(WinQueryWindowText(0x80000005, 300, buf), 7);  // still there while enumerating
  EXPECT_TRUE(WinEndEnumWindows(henum));
  ERRORID id = 0;
  // Only the parent carries "vanishes", but its child 0x80000005 must be destroyed with it.
  for (HWND gone : {0x80000004u, 0x80000005u}) {
    EXPECT_EQ(WinQueryWindowText(gone, 300, buf), 0);
    EXPECT_EQ(TakeSimError(&id), "Invalid window handle");
    EXPECT_EQ(id, 0x1001u);
  }
  // An ended handle answers 0, just as a finished enumeration does; only the error record tells
  // the two apart.
  EXPECT_EQ(WinGetNextWindow(henum), 0u);
  EXPECT_EQ(TakeSimError(&id), "Invalid enumeration handle");
  sim.Stop();
  EXPECT_EQ(sim.SavedDesktop().find("Gone"), std::string::npos);  // destroyed windows are not saved
}

// A text cut to its buffer ends before a UTF-8 character that the cut would
// split, as the real desktops' backends cut their titles; bytes that form no
// UTF-8 character (Latin-1) are cut where the buffer ends.
TEST(PmsimOps, TextIsNeverCutInsideAUtf8Character) {
  SimSession sim(R"({"windows": [{"text": "ab\u00c3\u00a9"}, {"text": "ab\u00e2\u0082\u00ac"},
                                  {"text": "abc\u00e9\u00e9"}]})");
  // The buffer size includes the ending zero, so at most buffer - 1 bytes of text fit.
  struct Cut {
    HWND hwnd;
    LONG buffer;
    const char* text;
  };
  // With 4 bytes, three are left for text: "ab" and a lone C3, so the C3 is dropped; with 5 the
  // whole character fits. The second text would need 6, so both 4 and 5 fall back to "ab". In the
  // third, E9 could start a UTF-8 character, but the E9 after it cannot continue one, so the cut
  // stays at four bytes.
  for (const Cut& c : {Cut{0x80000001, 4, "ab"}, Cut{0x80000001, 5, "ab\xC3\xA9"}, Cut{0x80000002, 4, "ab"},
                       Cut{0x80000002, 5, "ab"}, Cut{0x80000003, 5, "abc\xE9"}}) {
    char buf[8];
    EXPECT_EQ(WinQueryWindowText(c.hwnd, c.buffer, buf), (LONG)std::strlen(c.text)) << c.hwnd << " " << c.buffer;
    EXPECT_STREQ(buf, c.text);
  }
}

TEST(PmsimOps, QueriesAnswerWithoutRecordingErrors) {
  SimSession sim(kDesk);
  char buf[4];
  EXPECT_EQ(WinQueryWindowText(0x80000001, sizeof buf, buf), 3);  // cut to cch - 1 and a zero
  EXPECT_STREQ(buf, "Not");
  // "Other" names only an "owner" in kDesk; without a "frameOwner" of its own, the frame owner
  // query gives the same window.
  EXPECT_EQ(WinQueryWindow(0x80000006, QW_OWNER), 0x80000001u);
  EXPECT_EQ(WinQueryWindow(0x80000006, QW_FRAMEOWNER), 0x80000001u);
  EXPECT_EQ(WinQueryWindow(0x80000002, QW_PARENT), 0x80000001u);
  EXPECT_EQ(WinQueryWindow(0x80000002, QW_NEXT), 0x80000003u);
  EXPECT_EQ(WinQueryWindow(0x80000001, QW_OWNER), 0u);
  EXPECT_EQ(WinWindowFromID(0x80000001, 7), 0x80000003u);
  EXPECT_EQ(WinWindowFromID(0x80000001, 9), 0u);
  PID pid = 0;
  TID tid = 0;
  // Child has no "pid" in kDesk and takes 2 from its parent Notes.
  EXPECT_TRUE(WinQueryWindowProcess(0x80000002, &pid, &tid));
  EXPECT_EQ(pid, 2u);
  SWP swp = Pos(0x80000001);
  EXPECT_EQ(swp.fl, (ULONG)SWP_MINIMIZE);
  EXPECT_EQ(swp.cx, 300);
  // Starts at 1 so that the 0 expected below must have been written by TakeSimError.
  ERRORID id = 1;
  EXPECT_EQ(TakeSimError(&id), "");  // answers of 0 are no errors
  EXPECT_EQ(id, 0u);
  // An unsupported query code also answers 0, but unlike a window without an owner it records an
  // error.
  EXPECT_EQ(WinQueryWindow(0x80000001, 6), 0u);
  EXPECT_EQ(TakeSimError(&id), "Parameter out of range");
  EXPECT_EQ(id, 0x1003u);
}

// Each call passes 5, 6, 5, 6 as position and size, so a field that changes without its flag shows
// up against the 10, 20, 300, 200 of kDesk.
TEST(PmsimOps, SetWindowPosFlags) {
  // fl is what the call is given, state what the window's swp.fl must be afterwards; the rest is
  // the expected position and size.
  struct Case { ULONG fl; ULONG state; LONG x, y, cx, cy; };
  // Notes starts minimized. Maximizing replaces that state and restoring clears it, while hiding
  // and deactivating are added to it. SWP_SIZE takes only the last two numbers and SWP_MOVE only
  // the first two.
  const Case cases[] = {
      {SWP_MINIMIZE, SWP_MINIMIZE, 10, 20, 300, 200},
      {SWP_MAXIMIZE, SWP_MAXIMIZE, 10, 20, 300, 200},
      {SWP_RESTORE, 0, 10, 20, 300, 200},
      {SWP_HIDE, SWP_MINIMIZE | SWP_HIDE, 10, 20, 300, 200},
      {SWP_SIZE, SWP_MINIMIZE, 10, 20, 5, 6},
      {SWP_MOVE, SWP_MINIMIZE, 5, 6, 300, 200},
      {SWP_DEACTIVATE, SWP_MINIMIZE | SWP_DEACTIVATE, 10, 20, 300, 200},
  };
  for (const Case& c : cases) {
    // A new session for each case, since the state left by one flag would change what the next one
    // yields.
    SimSession sim(kDesk);
    EXPECT_TRUE(WinSetWindowPos(0x80000001, HWND_TOP, 5, 6, 5, 6, c.fl));
    SWP swp = Pos(0x80000001);
    EXPECT_EQ(swp.fl, c.state) << c.fl;
    EXPECT_EQ(swp.x, c.x);
    EXPECT_EQ(swp.y, c.y);
    EXPECT_EQ(swp.cx, c.cx);
    EXPECT_EQ(swp.cy, c.cy);
  }
  SimSession sim(R"({"windows": [{"state": ["hidden"]}, {}, {}]})");
  EXPECT_TRUE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, SWP_SHOW));
  EXPECT_EQ(Pos(0x80000001).fl, 0u);
  // Places the first window behind the second: the order 1, 2, 3 becomes 2, 1, 3, so the second is
  // on top and the first follows it.
  EXPECT_TRUE(WinSetWindowPos(0x80000001, 0x80000002, 0, 0, 0, 0, SWP_ZORDER));
  EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), 0x80000002u);
  EXPECT_EQ(WinQueryWindow(0x80000002, QW_NEXT), 0x80000001u);
  EXPECT_FALSE(WinSetWindowPos(0x80000009, HWND_TOP, 0, 0, 0, 0, SWP_SHOW));
  EXPECT_EQ(TakeSimError(), "Invalid window handle");
}

TEST(PmsimOps, ChangesReachTheSavedDesktop) {
  SimSession sim(kDesk);
  EXPECT_TRUE(WinSetActiveWindow(HWND_DESKTOP, 0x80000006));
  EXPECT_EQ(Pos(0x80000001).fl, (ULONG)(SWP_MINIMIZE | SWP_DEACTIVATE));  // the previous one is deactivated
  // Set, cleared with NULLHANDLE, then set to a child window: the save must hold the last of the
  // three.
  EXPECT_TRUE(WinSetSysModalWindow(HWND_DESKTOP, 0x80000006));
  EXPECT_TRUE(WinSetSysModalWindow(HWND_DESKTOP, NULLHANDLE));
  EXPECT_TRUE(WinSetSysModalWindow(HWND_DESKTOP, 0x80000003));
  EXPECT_TRUE(WinSetWindowText(0x80000002, "New \"title\""));
  // 255 is the highest index accepted and 256 the first refused; the negative value must keep its
  // sign in the file.
  EXPECT_TRUE(WinSetSysValue(HWND_DESKTOP, 255, -3));
  EXPECT_FALSE(WinSetSysValue(HWND_DESKTOP, 256, 1));
  EXPECT_EQ(TakeSimError(), "Parameter out of range");
  EXPECT_TRUE(WinFlashWindow(0x80000003, TRUE));
  EXPECT_TRUE(WinInvalidateRect(0x80000003, nullptr, TRUE));
  EXPECT_TRUE(WinPostMsg(0x80000003, WM_CLOSE, MPFROMLONG(1), MPFROMLONG(0xFFFFFFFF)));
  EXPECT_TRUE(sim.Stop());
  nlohmann::ordered_json saved = nlohmann::ordered_json::parse(sim.SavedDesktop());
  EXPECT_EQ(saved["active"], "0x80000006");
  EXPECT_EQ(saved["sysModal"], "0x80000003");
  EXPECT_EQ(saved["sysValues"]["255"], -3);
  // Activating Other does not move it in the saved list, so Notes is still the first window.
  const auto& notes = saved["windows"][0];
  EXPECT_EQ(notes["state"], nlohmann::ordered_json::parse(R"(["minimized", "deactivated"])"));
  EXPECT_EQ(notes["children"][0]["text"], "New \"title\"");
  EXPECT_EQ(notes["children"][1]["flashing"], true);
  // A posted message is saved as message, mp1, mp2, in unsigned 32-bit hex: 0xFFFFFFFF does not
  // turn into -1.
  EXPECT_EQ(notes["children"][1]["posted"], nlohmann::ordered_json::parse(R"([["0x00000029", "0x00000001", "0xFFFFFFFF"]])"));
}

// A fault applies when the members it names match the call; one it leaves out, such as the window
// of the WinSetWindowPos fault, matches whatever is passed. Win calls report the fault's "error"
// and "message", Dos calls return its "rc".
TEST(PmsimOps, FaultsMatchCallWindowMessageAndTimes) {
  SimSession sim(R"({"windows": [{"text": "A"}, {"text": "B"}], "faults": [
    {"call": "WinPostMsg", "hwnd": "0x80000002", "msg": "0x29", "error": "0x1234", "message": "Queue full", "times": 2},
    {"call": "WinSetWindowPos", "error": 7, "message": "No"},
    {"call": "DosBeep", "rc": 395, "times": 1},
    {"call": "DosGiveSharedMem", "hwnd": 1, "rc": 8}]})");
  ERRORID id = 0;
  EXPECT_TRUE(WinPostMsg(0x80000001, WM_CLOSE, 0, 0));        // other window
  EXPECT_TRUE(WinPostMsg(0x80000002, WM_QUIT, 0, 0));         // other message
  EXPECT_FALSE(WinPostMsg(0x80000002, WM_CLOSE, 0, 0));       // 1st match
  EXPECT_EQ(TakeSimError(&id), "Queue full");
  EXPECT_EQ(id, 0x1234u);
  EXPECT_FALSE(WinPostMsg(0x80000002, WM_CLOSE, 0, 0));       // 2nd match
  EXPECT_EQ(TakeSimError(), "Queue full");
  EXPECT_TRUE(WinPostMsg(0x80000002, WM_CLOSE, 0, 0));        // times used up
  EXPECT_EQ(TakeSimError(), "");                              // success leaves no record
  // This fault has no "times", so it refuses the second call as well as the first.
  EXPECT_FALSE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, 0));
  EXPECT_FALSE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, 0));
  EXPECT_EQ(DosBeep(3000, 80), 395u);
  EXPECT_EQ(DosBeep(3000, 80), 0u);
  void* block = nullptr;
  ASSERT_EQ(DosAllocSharedMem(&block, nullptr, 4096, 0x313), 0u);
  EXPECT_EQ(DosGiveSharedMem(block, 1, PAG_WRITE), 8u);       // hwnd is the pid here
  EXPECT_EQ(DosGiveSharedMem(block, 9, PAG_WRITE), 303u);     // pid 9 owns no window
  sim.Stop();
  // Each run counts afresh: the faults stay in the saved file.
  SimSession again(sim.SavedDesktop());
  EXPECT_FALSE(WinPostMsg(0x80000002, WM_CLOSE, 0, 0));
  EXPECT_EQ(TakeSimError(), "Queue full");
}

// A capture keeps a refusal of one kind of change (a child that cannot be
// minimized, a menu id that no window has) without refusing the others.
TEST(PmsimOps, FaultsMatchPositionFlagsAndWindowIds) {
  // Faults are tried in file order and the first match decides. The "passes" entry therefore has
  // to stand before the general WinWindowFromID refusal, or it would spare nothing.
  SimSession sim(R"({"windows": [{"text": "A", "children": [{"text": "B"}]}], "faults": [
    {"call": "WinSetWindowPos", "hwnd": "0x80000002", "fl": "0x1C00", "error": "0x200D", "message": "Top-level only"},
    {"call": "WinWindowFromID", "id": "0x8005", "error": "0x2003", "message": "No menus"},
    {"call": "WinWindowFromID", "hwnd": "0x80000001", "id": "0x8002", "passes": true},
    {"call": "WinWindowFromID", "error": "0x2004", "message": "No ids"}]})");
  ERRORID id = 0;
  // SWP_MOVE shares no bit with the fault's mask 0x1C00, which covers minimizing, maximizing and
  // restoring, so the move is served.
  EXPECT_TRUE(WinSetWindowPos(0x80000002, HWND_TOP, 1, 2, 0, 0, SWP_MOVE));
  EXPECT_FALSE(WinSetWindowPos(0x80000002, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE));
  EXPECT_EQ(TakeSimError(&id), "Top-level only");
  EXPECT_EQ(id, 0x200Du);
  EXPECT_FALSE(WinSetWindowPos(0x80000002, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE | SWP_MOVE));  // any of the flags
  EXPECT_TRUE(WinSetWindowPos(0x80000001, HWND_TOP, 0, 0, 0, 0, SWP_MINIMIZE));             // other window
  EXPECT_EQ(WinWindowFromID(0x80000001, FID_MENU), 0u);
  EXPECT_EQ(TakeSimError(&id), "No menus");
  EXPECT_EQ(WinWindowFromID(0x80000001, 7), 0u);  // the first fault that matches counts
  EXPECT_EQ(TakeSimError(&id), "No ids");
  EXPECT_EQ(WinWindowFromID(0x80000001, FID_SYSMENU), 0u);  // spared: served, no child has the id
  EXPECT_EQ(TakeSimError(&id), "");
  EXPECT_EQ(WinWindowFromID(0x80000002, FID_SYSMENU), 0u);  // another window is not spared
  EXPECT_EQ(TakeSimError(&id), "No ids");
  sim.Stop();
  // The save keeps both kinds as they were read.
  nlohmann::ordered_json saved = nlohmann::ordered_json::parse(sim.SavedDesktop());
  // Numbers come back as eight hex digits ("0x1C00" as "0x00001C00"), and members the fault did
  // not have are not added.
  EXPECT_EQ(saved["faults"][0]["fl"], "0x00001C00");
  EXPECT_EQ(saved["faults"][1]["id"], "0x00008005");
  EXPECT_EQ(saved["faults"][2]["passes"], true);
  EXPECT_FALSE(saved["faults"][2].contains("error"));
  EXPECT_FALSE(saved["faults"][3].contains("id"));
}

// A menu that the enumeration leaves out is still found by its id, and the
// save keeps it so.
TEST(PmsimOps, UnlistedChildIsFoundButNotEnumerated) {
  SimSession sim(R"({"windows": [{"text": "A", "children": [
    {"text": "B"}, {"id": "0x8005", "listed": false, "items": [{"id": 1, "text": "~File"}]}]}]})");
  HENUM henum = WinBeginEnumWindows(0x80000001);
  // The enumeration covers the children of the given window and passes over 0x80000003, which
  // still got its handle in document order.
  EXPECT_EQ(WinGetNextWindow(henum), 0x80000002u);
  EXPECT_EQ(WinGetNextWindow(henum), 0u);
  EXPECT_TRUE(WinEndEnumWindows(henum));
  EXPECT_EQ(WinWindowFromID(0x80000001, FID_MENU), 0x80000003u);
  // The answer has a pointer type; it goes through uintptr_t because a direct cast to a narrower
  // integer would not compile.
  EXPECT_EQ((ULONG)(std::uintptr_t)WinSendMsg(0x80000003, MM_QUERYITEMCOUNT, 0, 0), 1u);
  EXPECT_TRUE(WinSetWindowText(0x80000002, "C"));  // a change, so that the desktop is saved
  sim.Stop();
  nlohmann::ordered_json saved = nlohmann::ordered_json::parse(sim.SavedDesktop());
  // "listed" is written only where it is false; the other child gets no such member.
  EXPECT_EQ(saved["windows"][0]["children"][1]["listed"], false);
  EXPECT_FALSE(saved["windows"][0]["children"][0].contains("listed"));
}

TEST(PmsimOps, ErrorRecordIsLaidOutAsErrinfo) {
  SimSession sim("{}");
  EXPECT_EQ(WinGetErrorInfo(0), nullptr);
  // The desktop is empty, so this handle names no window and the call leaves the error that is
  // read next.
  WinQueryWindowText(0x80000001, 0, nullptr);
  PERRINFO info = WinGetErrorInfo(0x00010001);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->cbFixedErrInfo, sizeof(ERRINFO));
  EXPECT_EQ(info->idError, 0x1001u);
  // The message is reached in two steps, both counted from the start of the record: offaoffszMsg
  // leads to an array of offsets, and its first entry leads to the text. memcpy reads that entry
  // without assuming that it is aligned.
  const char* base = reinterpret_cast<const char*>(info);
  USHORT offset;
  std::memcpy(&offset, base + info->offaoffszMsg, sizeof offset);
  EXPECT_STREQ(base + offset, "Invalid window handle");
  EXPECT_EQ(WinGetErrorInfo(0), nullptr);  // cleared by the first
  // Fetching the record clears it in the simulation, but the block remains the caller's until it
  // is freed here.
  EXPECT_TRUE(WinFreeErrorInfo(info));
}

TEST(PmsimOps, JournalLinesHaveTheirFormats) {
  SimSession sim(kDesk);
  // Drops the lines written by the session's start. The list below is compared whole, so each call
  // must add exactly one line, in call order.
  sim.ClearJournal();
  char buf[300];
  SWP swp;
  PID pid;
  TID tid;
  RECTL rect{1, 2, 3, 4};
  HENUM henum = WinBeginEnumWindows(0x80000001);
  WinGetNextWindow(henum);
  WinEndEnumWindows(henum);
  WinQueryWindowText(0x80000001, 300, buf);
  WinQueryWindow(0x80000001, QW_OWNER);
  WinQueryWindowPos(0x80000001, &swp);
  // No such window: the journal shows "-" instead of a position. The error recorded here outlasts
  // the successful calls that follow and is the 0x1001 that WinGetErrorInfo fetches near the end.
  WinQueryWindowPos(0x80000009, &swp);
  WinWindowFromID(0x80000001, 0x8005);
  WinQueryWindowProcess(0x80000002, &pid, &tid);
  WinSetWindowPos(0x80000001, HWND_TOP, -1, 2, 3, 4, SWP_MOVE);
  // The quote, backslash, tab and the byte C4 must be escaped in the journal, so that a text stays
  // readable and within its quotes.
  WinSetWindowText(0x80000002, "a\"b\\c\td\xC4");
  WinSetActiveWindow(HWND_DESKTOP, 0x80000001);
  WinSetSysModalWindow(HWND_DESKTOP, NULLHANDLE);
  WinSetSysValue(HWND_DESKTOP, 12, -5);
  WinInvalidateRect(0x80000001, nullptr, TRUE);
  WinInvalidateRect(0x80000001, &rect, FALSE);
  WinFlashWindow(0x80000001, FALSE);
  WinPostMsg(0x80000001, WM_SAVEAPPLICATION, 0, 0);
  WinSendMsg(0x80000001, MM_QUERYITEMCOUNT, 0, 0);
  // The line breaks in the text are written as \n, which keeps the call on one journal line.
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Bad.\n\nRedirect", "SYNTAX", 1, 0x5040);
  PERRINFO info = WinGetErrorInfo(0x00010001);
  WinFreeErrorInfo(info);
  DosBeep(3000, 80);
  // Handles, messages and flags are written as eight hex digits, while lengths, coordinates and
  // process ids are decimal.
  EXPECT_EQ(sim.JournalLines(), (std::vector<std::string>{
      "WinBeginEnumWindows(0x80000001) = 0x00030001",
      "WinGetNextWindow(0x00030001) = 0x80000002",
      "WinEndEnumWindows(0x00030001) = 1",
      "WinQueryWindowText(0x80000001, 300, \"Notes\") = 5",
      "WinQueryWindow(0x80000001, 4) = 0x00000000",
      "WinQueryWindowPos(0x80000001, {fl=0x00000400, x=10, y=20, cx=300, cy=200}) = 1",
      "WinQueryWindowPos(0x80000009, -) = 0",
      "WinWindowFromID(0x80000001, 0x00008005) = 0x80000002",
      "WinQueryWindowProcess(0x80000002, 2, 1) = 1",
      "WinSetWindowPos(0x80000001, 0x00000003, -1, 2, 3, 4, 0x00000002) = 1",
      "WinSetWindowText(0x80000002, \"a\\\"b\\\\c\\td\\xC4\") = 1",
      "WinSetActiveWindow(0x00000001, 0x80000001) = 1",
      "WinSetSysModalWindow(0x00000001, 0x00000000) = 1",
      "WinSetSysValue(0x00000001, 12, -5) = 1",
      "WinInvalidateRect(0x80000001, NULL, 1) = 1",
      "WinInvalidateRect(0x80000001, {1, 2, 3, 4}, 0) = 1",
      "WinFlashWindow(0x80000001, 0) = 1",
      "WinPostMsg(0x80000001, 0x0000003E, 0x00000000, 0x00000000) = 1",
      "WinSendMsg(0x80000001, 0x00000184, 0x00000000, 0x00000000) = 0x00000000",
      "WinMessageBox(0x00000001, 0x00000001, \"Bad.\\n\\nRedirect\", \"SYNTAX\", 0x00000001, 0x00005040) = 0x00000001",
      "WinGetErrorInfo(0x00010001) = {idError=0x00001001}",
      "WinFreeErrorInfo({idError=0x00001001}) = 1",
      "DosBeep(3000, 80) = 0",
  }));
  // Stop adds lines of its own, so it runs after the full comparison and its lines are looked up
  // by name.
  sim.Stop();
  EXPECT_EQ(sim.JournalLines("WinDestroyMsgQueue"), std::vector<std::string>{"WinDestroyMsgQueue(0x00020001) = 1"});
  EXPECT_EQ(sim.JournalLines("WinTerminate"), std::vector<std::string>{"WinTerminate(0x00010001) = 1"});
}

}  // namespace
