// The window table: one snapshot of the titled windows below the desktop,
// children recorded before their parents, at most WINDOW_TABLE_SLOTS handles.
#include "windows/window_table.h"

#include <cstdio>

#include "common/process_state.h"
#include "common/text_buffers.h"
#include "diag/diagnostics.h"
#include "diag/shown_text.h"

namespace {

// The recorded handles; slots 0 to g_count-1 are in use.
HWND g_slots[WINDOW_TABLE_SLOTS];
// Number of slots in use.
LONG g_count = 0;
// Index of the slot that NextTableWindow hands out next.
LONG g_readPosition = 0;
// Receives each window's text only to learn whether it has one, and the PM
// error text after each start of an enumeration.
char g_scratch[TEXT_BUFFER_SIZE];

}  // namespace

// Empties the table and rewinds the read position.
void ResetWindowTable() {
  g_count = 0;
  g_readPosition = 0;
}

// Depth first: each child's subtree is recorded before the child itself.
void FillWindowTable(HWND parent) {
  HENUM henum = WinBeginEnumWindows(parent);
  // PM's error record, not the handle, tells whether the enumeration began.
  ERRORID errorId = 0;
  GetPmErrorText(g_hab, g_scratch, TEXT_BUFFER_SIZE, &errorId);
  if (errorId != 0) {
    char shown[SHOWN_TEXT_SIZE(TEXT_BUFFER_SIZE)];
    printf("WinBeginEnumWindows() returned %s\n", ShownText(g_scratch, shown, sizeof shown));
    TerminateProgram(200);
  }

  for (HWND child = WinGetNextWindow(henum); child != NULLHANDLE; child = WinGetNextWindow(henum)) {
    FillWindowTable(child);
    if (WinQueryWindowText(child, TEXT_BUFFER_SIZE, g_scratch) == 0) {
      // A window that could not be queried leaves an error behind; it must not
      // be taken for a failure of the next enumeration.
      DiscardPmError();
      continue;
    }
    if (g_count >= WINDOW_TABLE_SLOTS) {
      // Full: this level ends here, and so does each caller whose own window
      // has a text, one beep per level.
      DosBeep(3000, 80);
      break;
    }
    g_slots[g_count++] = child;
  }
  WinEndEnumWindows(henum);
}

// Hands the handles out in the order in which they were recorded.
HWND NextTableWindow() {
  if (g_readPosition < g_count) return g_slots[g_readPosition++];
  return NULLHANDLE;
}
