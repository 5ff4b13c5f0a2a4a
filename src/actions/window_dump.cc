// The window dump report of DUMP and DUMP+: one line per window, and for
// DUMP+ the related handles and the position, size and state.
#include "actions/window_dump.h"

#include <cstdio>

#include "common/process_state.h"
#include "common/text_buffers.h"
#include "diag/diagnostics.h"
#include "diag/shown_text.h"

namespace {

// Prints one handle line of DUMP+, only for a handle that is not 0.
void PrintHandleLine(const char* format, HWND hwnd) {
  if (hwnd != NULLHANDLE) printf(format, (unsigned long)hwnd);
}

// Prints the state line from the window's position record, or the SORRY line when it cannot be read.
void PrintPositionLine(HWND hwnd) {
  SWP swp = {};
  if (!WinQueryWindowPos(hwnd, &swp)) {
    char errorText[TEXT_BUFFER_SIZE];
    ERRORID errorId = 0;
    GetPmErrorText(g_hab, errorText, TEXT_BUFFER_SIZE, &errorId);
    char shown[SHOWN_TEXT_SIZE(TEXT_BUFFER_SIZE)];
    printf("\tSORRY : WinQueryWindowPos() failed (%s)\n", ShownText(errorText, shown, sizeof shown));
    return;
  }
  const char* activityWord = "";
  const char* sizeStateWord = "";
  if (swp.fl & SWP_DEACTIVATE) activityWord = ", DEACTIVE";
  if (swp.fl & SWP_MINIMIZE) sizeStateWord = ", MINIMIZED";
  // Tested last, so that a window flagged both ways is reported as maximized.
  if (swp.fl & SWP_MAXIMIZE) sizeStateWord = ", MAXIMIZED";
  printf("\t* Posn   : (%ld,%ld), Size: (%ld,%ld)%s%s.\n", (long)swp.x, (long)swp.y, (long)swp.cx,
         (long)swp.cy, sizeStateWord, activityWord);
}

}  // namespace

// The owner is read once and serves both the window line and the owner line.
void DumpWindow(HWND hwnd, const char* title, bool plus) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  char shown[SHOWN_TEXT_SIZE(TEXT_BUFFER_SIZE)];
  printf("Window (0x%08lX, %s): \"%s\"\n", (unsigned long)hwnd,
         owner == NULLHANDLE ? "Not owned" : "    owned", ShownText(title, shown, sizeof shown));
  if (!plus) return;
  PrintHandleLine("\t* Owner  : 0x%08lX\n", owner);
  PrintHandleLine("\t* F.Owner: 0x%08lX\n", WinQueryWindow(hwnd, QW_FRAMEOWNER));
  PrintHandleLine("\t* Parent : 0x%08lX\n", WinQueryWindow(hwnd, QW_PARENT));
  PrintPositionLine(hwnd);
}
