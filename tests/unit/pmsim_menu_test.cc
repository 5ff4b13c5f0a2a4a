// Menu windows of the simulated PM: the menu messages, the search through
// sub-menus (cycles included), and the shared-memory rule for the answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim_fixture.h"

namespace {

// Menu bar 0x80000002 (pid 2): File 0x64 with sub-menu 0x80000003 (which
// holds 0xC8 and a sub-menu item 0xCB leading back to the menu bar), a
// separator 0xC9, and the id 0x65 twice.
const char* const kMenus = R"({"windows": [{"text": "Notes", "pid": 2, "children": [
  {"id": "0x8005", "items": [
    {"id": "0x64", "text": "~File", "submenu": {"items": [
      {"id": "0xC8", "text": "~Open...\tCtrl+O"},
      {"id": "0xCB", "text": "Back", "submenu": "0x80000002"}]}},
    {"id": "0xC9", "kind": "separator"},
    {"id": "0x65", "text": "~Help", "hItem": "0x1A2B"},
    {"id": "0x65", "text": "Again"}]}]}]})";

ULONG Send(HWND menu, ULONG msg, MPARAM mp1, MPARAM mp2 = nullptr) {
  return LONGFROMMR(WinSendMsg(menu, msg, mp1, mp2));
}

// A block given to the menu's process, as the menu dump makes one.
char* GivenBlock(PID pid) {
  void* block = nullptr;
  EXPECT_EQ(DosAllocSharedMem(&block, nullptr, 4096, 0x313), 0u);
  EXPECT_EQ(DosGiveSharedMem(block, pid, PAG_WRITE), 0u);
  return static_cast<char*>(block);
}

TEST(PmsimMenu, CountsIdsItemsAndTexts) {
  SimSession sim(kMenus);
  char* block = GivenBlock(2);
  EXPECT_EQ(block, reinterpret_cast<char*>(0x20000000));  // fixed, so journals repeat
  EXPECT_EQ(Send(0x80000002, MM_QUERYITEMCOUNT, 0), 4u);
  EXPECT_EQ(Send(0x80000002, MM_ITEMIDFROMPOSITION, MPFROMLONG(2)), 0x65u);
  EXPECT_EQ(Send(0x80000002, MM_ITEMIDFROMPOSITION, MPFROMLONG(4)), 0xFFFFu);
  EXPECT_EQ(TakeSimError(), "Parameter out of range");

  MENUITEM mi{};
  EXPECT_EQ(Send(0x80000002, MM_QUERYITEM, MPFROM2SHORT(0x65, FALSE), MPFROMP(block)), 1u);
  std::memcpy(&mi, block, sizeof mi);
  EXPECT_EQ(mi.iPosition, 2);  // the first item with the id
  EXPECT_EQ(mi.hItem, 0x1A2Bu);
  EXPECT_EQ(Send(0x80000002, MM_QUERYITEM, MPFROM2SHORT(0xC9, FALSE), MPFROMP(block)), 1u);
  std::memcpy(&mi, block, sizeof mi);
  EXPECT_EQ(mi.afStyle, MIS_SEPARATOR);
  EXPECT_EQ(Send(0x80000002, MM_QUERYITEM, MPFROM2SHORT(0xC8, FALSE), MPFROMP(block)), 0u);  // not at this level
  EXPECT_EQ(Send(0x80000002, MM_QUERYITEM, MPFROM2SHORT(0xC8, TRUE), MPFROMP(block)), 1u);
  std::memcpy(&mi, block, sizeof mi);
  EXPECT_EQ(mi.iPosition, 0);
  EXPECT_EQ(Send(0x80000002, MM_QUERYITEM, MPFROM2SHORT(0x999, TRUE), MPFROMP(block)), 0u);  // the cycle ends the search

  EXPECT_EQ(Send(0x80000002, MM_QUERYITEMTEXT, MPFROM2SHORT(0xC8, 46), MPFROMP(block + 16)), 15u);
  EXPECT_STREQ(block + 16, "~Open...\tCtrl+O");
  EXPECT_EQ(Send(0x80000002, MM_QUERYITEMTEXT, MPFROM2SHORT(0xC8, 4), MPFROMP(block + 16)), 3u);
  EXPECT_STREQ(block + 16, "~Op");
  EXPECT_EQ(Send(0x80000002, MM_QUERYITEMTEXT, MPFROM2SHORT(0xC9, 46), MPFROMP(block + 16)), 0u);
  EXPECT_EQ(TakeSimError(), "");

  HWND plain = 0x80000001;  // not a menu: answers 0 and records nothing
  EXPECT_EQ(Send(plain, MM_QUERYITEMCOUNT, 0), 0u);
  EXPECT_EQ(TakeSimError(), "");
}

TEST(PmsimMenu, AnswersReachOnlyBlocksGivenToTheMenusProcess) {
  SimSession sim(R"({"windows": [{"pid": 2, "items": [{"id": 1, "text": "Item"}]}, {"pid": 3}]})");
  char* block = GivenBlock(3);  // given to another process
  std::memset(block, 'x', 32);
  EXPECT_EQ(Send(0x80000001, MM_QUERYITEM, MPFROM2SHORT(1, FALSE), MPFROMP(block)), 0u);
  EXPECT_EQ(Send(0x80000001, MM_QUERYITEMTEXT, MPFROM2SHORT(1, 46), MPFROMP(block + 16)), 0u);
  EXPECT_EQ(block[0], 'x');
  EXPECT_EQ(block[16], 'x');
  char local[16];
  EXPECT_EQ(Send(0x80000001, MM_QUERYITEM, MPFROM2SHORT(1, FALSE), MPFROMP(local)), 0u);
  ASSERT_EQ(DosGiveSharedMem(block, 2, PAG_WRITE), 0u);
  // The last bytes of the block: the record would run past its end.
  EXPECT_EQ(Send(0x80000001, MM_QUERYITEM, MPFROM2SHORT(1, FALSE), MPFROMP(block + 4090)), 0u);
  EXPECT_EQ(Send(0x80000001, MM_QUERYITEMTEXT, MPFROM2SHORT(1, 46), MPFROMP(block + 16)), 4u);
  std::vector<std::string> denied = sim.JournalLines("!");
  ASSERT_EQ(denied.size(), 4u);
  EXPECT_EQ(denied[0], "! process 2 may not write 16 bytes at 0x20000000 (menu 0x80000001, message 0x00000182)");
  EXPECT_EQ(denied[1], "! process 2 may not write 5 bytes at 0x20000010 (menu 0x80000001, message 0x0000018B)");
  EXPECT_EQ(denied[3], "! process 2 may not write 16 bytes at 0x20000FFA (menu 0x80000001, message 0x00000182)");
}

TEST(PmsimMenu, DeletingSearchesSubMenusAndDropsOrphanedOnes) {
  SimSession sim(kMenus);
  EXPECT_EQ(Send(0x80000002, MM_DELETEITEM, MPFROM2SHORT(0xC8, TRUE)), 1u);  // left in the sub-menu
  EXPECT_EQ(Send(0x80000002, MM_DELETEITEM, MPFROM2SHORT(0x65, TRUE)), 3u);
  EXPECT_EQ(Send(0x80000002, MM_ITEMIDFROMPOSITION, MPFROMLONG(2)), 0x65u);  // the second 0x65 moved up
  EXPECT_EQ(Send(0x80000002, MM_DELETEITEM, MPFROM2SHORT(0x64, TRUE)), 2u);
  char buf[8];
  EXPECT_EQ(WinQueryWindowText(0x80000003, sizeof buf, buf), 0);  // the File sub-menu went with its item
  EXPECT_EQ(TakeSimError(), "Invalid window handle");
  sim.Stop();
  nlohmann::ordered_json saved = nlohmann::ordered_json::parse(sim.SavedDesktop());
  EXPECT_EQ(saved["windows"][0]["children"][0]["items"].size(), 2u);
}

TEST(PmsimMenu, DeletingASubMenuTakesTheCycleOfSubMenusBelowIt) {
  // Sub-menu 0x80000010 leads to 0x80000011 and 0x80000012, which lead to
  // each other: once the item of 0x80000010 goes, nothing reaches any of them.
  SimSession sim(R"({"windows": [{"hwnd": "0x80000001", "text": "Notes", "children": [
    {"hwnd": "0x80000002", "id": "0x8005", "items": [
      {"id": "0x64", "submenu": {"hwnd": "0x80000010", "items": [
        {"id": "0xC8", "submenu": {"hwnd": "0x80000011", "items": [
          {"id": "0xC9", "submenu": {"hwnd": "0x80000012", "items": [
            {"id": "0xCA", "submenu": "0x80000011"}]}}]}}]}},
      {"id": "0x65", "text": "~Help"}]}]}]})");
  EXPECT_EQ(Send(0x80000002, MM_DELETEITEM, MPFROM2SHORT(0x64, FALSE)), 1u);
  char buf[8];
  for (HWND gone : {0x80000010u, 0x80000011u, 0x80000012u}) {
    EXPECT_EQ(WinQueryWindowText(gone, sizeof buf, buf), 0) << std::hex << gone;
    EXPECT_EQ(TakeSimError(), "Invalid window handle") << std::hex << gone;
  }
}

}  // namespace
