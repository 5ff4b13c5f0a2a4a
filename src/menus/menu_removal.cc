// Menu item removal for REMOVEMENU, REMOVESYSMENU, REMOVEMENU1 and
// REMOVESYSMENU1: deletion messages sent to another program's menu window.
// Only counts and ids come back, so no shared memory is needed.
#include "menus/menu_removal.h"

#include <cstdio>

#include "arguments/argument_numbers.h"
#include "common/process_state.h"
#include "diag/diagnostics.h"
#include "diag/shown_text.h"

// Size of the PM error text for a window without the menu.
#define REMOVAL_ERROR_TEXT_SIZE 200

// Deletes the item with id from menu, searching the sub-menus as well.
static void DeleteMenuItem(HWND menu, USHORT id) {
  WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(id, TRUE), 0);
}

// Reads the item count once and deletes the first item that many times.
void RemoveAllMenuItems(HWND hwnd, ULONG frameId) {
  HWND menu = WinWindowFromID(hwnd, frameId);
  if (menu == NULLHANDLE) {
    char errorText[REMOVAL_ERROR_TEXT_SIZE];
    ERRORID errorId = 0;
    GetPmErrorText(g_hab, errorText, sizeof errorText, &errorId);
    if (errorId == 0) {
      printf("Can't get menu handle (assuming OK)\n\a");
    } else {
      char shown[SHOWN_TEXT_SIZE(REMOVAL_ERROR_TEXT_SIZE)];
      printf("Can't get menu handle for ID 0x%04lX (%s)\n\a", (unsigned long)frameId,
             ShownText(errorText, shown, sizeof shown));
    }
    return;
  }
  // The count is read once: the owner may change its menu meanwhile, and the
  // number of rounds stays what it was at the start.
  USHORT count = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0));
  for (USHORT round = 0; round < count; round++) {
    // Each deletion moves the next item up to the first position.
    USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMLONG(0), 0));
    DeleteMenuItem(menu, id);
  }
}

// Converts each listed word and deletes the item with its low 16 bits as the id.
void RemoveListedMenuItems(HWND hwnd, ULONG frameId, int menuIdCount, char** menuIds) {
  // Not tested: without the menu the deletions reach no menu, and the words
  // are still converted so that a faulty one is reported all the same.
  HWND menu = WinWindowFromID(hwnd, frameId);
  for (int i = 0; i < menuIdCount; i++) {
    // A word that does not convert ends the program here, after the deletions
    // of the words before it.
    ULONG value = ParseUnsignedArgument(menuIds[i]);
    DeleteMenuItem(menu, (USHORT)(value & 0xFFFF));
  }
  if (menuIdCount <= 0) {
    ReportSyntaxError(246, "%s", "Too few parameters, expected at least 1 menu id (ie 0x8004 for SC_CLOSE)");
  }
}
