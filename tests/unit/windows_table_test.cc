// The window table filled from a simulated desktop: its order, and that a
// reset starts the table and its read position afresh.
#include <gtest/gtest.h>

#include <vector>

#include "common/process_state.h"
#include "sim_fixture.h"
#include "windows/window_table.h"

namespace {

// Every handle that the table hands out, in order, up to the end mark.
std::vector<HWND> ReadWholeTable() {
  std::vector<HWND> handles;
  for (HWND hwnd = NextTableWindow(); hwnd != NULLHANDLE; hwnd = NextTableWindow()) handles.push_back(hwnd);
  return handles;
}

TEST(WindowTable, RecordsTitledWindowsChildrenFirstAndRefillsFromTheStart) {
  SimSession sim(R"({"windows": [
    {"hwnd": "0x80000100", "text": "A", "children": [
      {"hwnd": "0x80000110", "text": "A1"},
      {"hwnd": "0x80000120", "text": "A2", "children": [{"hwnd": "0x80000121"}]}]},
    {"hwnd": "0x80000200", "children": [{"hwnd": "0x80000210", "text": "B1"}]},
    {"hwnd": "0x80000300", "text": "B"}]})");
  g_hab = sim.hab();
  const std::vector<HWND> expected = {0x80000110, 0x80000120, 0x80000100, 0x80000210, 0x80000300};

  ResetWindowTable();
  FillWindowTable(HWND_DESKTOP);
  EXPECT_EQ(ReadWholeTable(), expected);
  EXPECT_EQ(NextTableWindow(), NULLHANDLE);  // stays at the end

  // A reset empties the table: a second fill holds the same windows once.
  ResetWindowTable();
  EXPECT_EQ(NextTableWindow(), NULLHANDLE);
  FillWindowTable(HWND_DESKTOP);
  EXPECT_EQ(ReadWholeTable(), expected);
}

}  // namespace
