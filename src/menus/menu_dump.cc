// The menu tree dump of DUMPMENU and DUMPSYSMENU: every item of a window's
// menu bar or system menu, one line each, sub-menus framed and indented below
// the item that opens them. The menus belong to other programs, which answer
// the record and text queries by writing into the shared menu buffer.
#include "menus/menu_dump.h"

#include <cstdio>
#include <cstring>

#include "common/process_state.h"
#include "diag/diagnostics.h"
#include "diag/report_output.h"
#include "diag/shown_text.h"

// The shared menu buffer: made by the first dump that needs it, reused by every
// later level and window, never freed. Offset 0 holds the item record, offset
// MENU_TEXT_OFFSET the item text.
static char* g_menuBuffer = nullptr;

// The processes that have been given the shared menu buffer. A menu's owner
// writes its answers into the block only when it has been given it, and the
// menus of one run may belong to several programs (a pattern such as "*"), so
// every level, sub-menus included, asks for its own owner before the first
// query and gives the block to each owner once. The first dump still runs
// allocation, owner query and give in that order; a failed give is not
// remembered, so that owner is offered the block again at its next menu.
#define MENU_OWNER_MAX 64
static PID g_menuOwners[MENU_OWNER_MAX];
static int g_menuOwnerCount = 0;

// The deepest sub-menu level that is dumped. At depth 19 a frame line's prefix
// is 77 characters and 2 double lines follow; at depth 20 the prefix alone
// would be longer than the 79-character line. A deeper sub-menu is named in a
// line of its own and not followed.
#define MENU_DEPTH_MAX 19

// The sub-menus already dumped for the window in hand. A sub-menu is followed
// once per window: one that leads back to an enclosing menu would nest without
// end, and items that share sub-menus (a menu given by handle at several
// places) would multiply the output with every level. Once the list is full no
// further sub-menu is followed, which bounds a dump to MENU_SHOWN_MAX levels.
#define MENU_SHOWN_MAX 1024
static HWND g_menuShown[MENU_SHOWN_MAX];
static int g_menuShownCount = 0;

// True when the sub-menu was dumped already for this window.
static bool WasShown(HWND subMenu) {
  for (int i = 0; i < g_menuShownCount; i++) {
    if (g_menuShown[i] == subMenu) return true;
  }
  return false;
}

// Most bytes an item text can have as the owner writes it (46 with the NUL).
#define MENU_TEXT_MAX 45

// Tab marker that stands for every tab of an item text.
static const char kTabMarker[] = " \xCD\x10";

// The scratch buffer of ReplaceAll.
#define REPLACE_SCRATCH_SIZE 1000

// Writes 4 x depth columns, a double line in every fourth one after the first, then the tail.
char* MakeTreePrefix(char* buffer, int depth, const char* tail) {
  // The top level has no prefix at all, not even the tail.
  if (depth <= 0) {
    buffer[0] = '\0';
    return buffer;
  }
  size_t used = 0;
  const size_t last = MENU_LINE_SIZE - 1;  // room for the NUL is always kept
  for (int column = 0; column < 4 * depth && used < last; column++) {
    buffer[used++] = (column != 0 && column % 4 == 0) ? '\xBA' : ' ';
  }
  for (const char* p = tail; *p != '\0' && used < last; p++) {
    buffer[used++] = *p;
  }
  buffer[used] = '\0';
  return buffer;
}

// Builds the replaced text in a scratch buffer and copies it back, cut to fit both.
int ReplaceAll(char* text, size_t textSize, const char* find, const char* replacement) {
  if (textSize == 0 || find[0] == '\0') {
    return 0;
  }
  char scratch[REPLACE_SCRATCH_SIZE];
  // The result is cut where either the scratch buffer or the text ends.
  const size_t room = (textSize < sizeof scratch ? textSize : sizeof scratch) - 1;
  const size_t findLength = strlen(find);
  const size_t replacementLength = strlen(replacement);
  size_t used = 0;
  int count = 0;

  // Appends n bytes to the scratch buffer, as many as fit.
  auto append = [&](const char* bytes, size_t n) {
    size_t fit = room - used < n ? room - used : n;
    memcpy(scratch + used, bytes, fit);
    used += fit;
  };

  const char* rest = text;
  for (const char* hit = strstr(rest, find); hit != nullptr; hit = strstr(rest, find)) {
    append(rest, (size_t)(hit - rest));
    append(replacement, replacementLength);
    count++;
    // Searching goes on behind the occurrence: the inserted text is never searched.
    rest = hit + findLength;
  }
  if (count == 0) {
    return 0;
  }
  append(rest, strlen(rest));
  scratch[used] = '\0';
  memcpy(text, scratch, used + 1);
  return count;
}

// Makes the shared menu buffer if it is not made yet and gives it to the
// process that owns menu unless it has it already; prints the failure line and
// returns 199 when either step fails, else 0.
static LONG ProvideMenuBuffer(HWND menu) {
  if (g_menuBuffer == nullptr) {
    PVOID block = nullptr;
    APIRET rc = DosAllocSharedMem(&block, nullptr, MENU_BUFFER_SIZE,
                                  OBJ_GIVEABLE | OBJ_GETTABLE | PAG_COMMIT | PAG_READ | PAG_WRITE);
    if (rc != NO_ERROR) {
      printf("DosAllocSharedMem() failed, DosRc = %lu\n", (unsigned long)rc);
      return 199;  // the buffer stays unmade: the next dump tries again
    }
    g_menuBuffer = (char*)block;
  }

  // A failed query leaves pid 0, and the block is then offered to process 0.
  PID pid = 0;
  TID tid = 0;
  WinQueryWindowProcess(menu, &pid, &tid);
  for (int i = 0; i < g_menuOwnerCount; i++) {
    if (g_menuOwners[i] == pid) {
      return 0;
    }
  }
  APIRET rc = DosGiveSharedMem(g_menuBuffer, pid, PAG_WRITE);
  if (rc != NO_ERROR) {
    printf("DosGiveSharedMem(PID=0x%04X) failed, DosRc = %lu\n", (unsigned)pid, (unsigned long)rc);
    return 199;  // the block stays made; this owner is offered it again next time
  }
  // With the list full the owner is not remembered, and is simply given the
  // block again at its next level: never a query without a give.
  if (g_menuOwnerCount < MENU_OWNER_MAX) {
    g_menuOwners[g_menuOwnerCount++] = pid;
  }
  return 0;
}

// Prints a frame line of 79 characters for depth: the tree prefix ended by the
// corner, then the double line.
static void PrintFrameLine(int depth, const char* corner) {
  char prefix[MENU_LINE_SIZE];
  char rule[80];
  MakeTreePrefix(prefix, depth, corner);
  size_t length = strlen(prefix);
  size_t run = length < 79 ? 79 - length : 0;
  memset(rule, '\xCD', run);
  rule[run] = '\0';
  printf("%s%s\n", prefix, rule);
}

// Writes the quoted item text into line (MENU_LINE_SIZE bytes), leaving room
// for reserve more bytes behind it. A text that does not fit is cut and ends in
// "..." inside the quotes, never in the middle of a tab marker, nor (on a
// terminal) in the middle of an escaped control byte.
static void WriteQuotedText(char* line, const char* text, size_t reserve) {
  const size_t length = strlen(text);
  // Two quotes and the NUL come on top of the text.
  const size_t room = MENU_LINE_SIZE - 1 - reserve - 2;
  if (length <= room) {
    snprintf(line, MENU_LINE_SIZE, "\"%s\"", text);
    return;
  }
  size_t cut = room - 3;
  // A marker that begins one or two bytes before the cut would be split.
  for (size_t back = 1; back <= 2 && back <= cut; back++) {
    if (memcmp(text + cut - back, kTabMarker, 3) == 0) {
      cut -= back;
      break;
    }
  }
  // So would an escape \xHH that begins one to three bytes before it.
  for (size_t back = 1; ReportToTerminal() && back <= 3 && back <= cut; back++) {
    if (text[cut - back] == '\\' && text[cut - back + 1] == 'x') {
      cut -= back;
      break;
    }
  }
  snprintf(line, MENU_LINE_SIZE, "\"%.*s...\"", (int)cut, text);
}

// Finds the window's menu and dumps it from the top level, or tells why there is none.
LONG DumpMenu(HWND hwnd, ULONG frameId) {
  HWND menu = WinWindowFromID(hwnd, frameId);
  if (menu == NULLHANDLE) {
    char errorText[200];
    ERRORID errorId = 0;
    GetPmErrorText(g_hab, errorText, sizeof errorText, &errorId);
    if (errorId == 0) {
      printf(", Can't get menu handle for Menu=0x%04lX\n\a", (unsigned long)frameId);
    } else {
      char shown[SHOWN_TEXT_SIZE(sizeof errorText)];
      printf(", Can't get menu handle for Menu=0x%04lX (%s)\n\a", (unsigned long)frameId,
             ShownText(errorText, shown, sizeof shown));
    }
    return 198;
  }
  printf("\n\n");
  return DumpMenuLevel(menu, 0);
}

// Prints the items of one level, following each sub-menu one level deeper.
LONG DumpMenuLevel(HWND menu, int depth) {
  // Callers never go deeper; a direct call that does is not dumped.
  if (depth < 0 || depth > MENU_DEPTH_MAX) {
    return 0;
  }
  LONG status = ProvideMenuBuffer(menu);
  if (status != 0) {
    return status;
  }
  // The top level counts as shown, so that a sub-menu that leads back to it is not followed.
  if (depth == 0) {
    g_menuShownCount = 0;
    g_menuShown[g_menuShownCount++] = menu;
  }

  MENUITEM* record = (MENUITEM*)g_menuBuffer;
  char* text = g_menuBuffer + MENU_TEXT_OFFSET;
  char prefix[MENU_LINE_SIZE];
  char line[MENU_LINE_SIZE];

  USHORT count = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0));
  MakeTreePrefix(prefix, depth, "\xBA ");
  if (count == 0) {
    printf("%s<<No Menu Items!>>\n", prefix);
  }
  if (depth != 0) {
    PrintFrameLine(depth, "\xC9");
  }

  for (USHORT position = 0; position < count; position++) {
    USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMLONG(position), 0));
    MRESULT found = WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(record));
    if (LONGFROMMR(found) == 0) {
      memset(record, 0, sizeof(MENUITEM));
    }

    line[0] = '\0';
    if (record->afStyle & MIS_SEPARATOR) {
      memset(line, '\xC4', 45);
      line[45] = '\0';
    } else if (record->iPosition != (SHORT)position) {
      // The record query finds the first item with the id, so this is a later
      // one with the same id: its sub-menu is not followed.
      record->hwndSubMenu = NULLHANDLE;
      snprintf(line, sizeof line, "%s", "#### Duplicated ID ####");
    } else {
      USHORT textLength = SHORT1FROMMR(
          WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, MENU_TEXT_MAX + 1), MPFROMP(text)));
      // The handle part, when there is one, is kept whole behind the text.
      const size_t handlePart = record->hItem != 0 ? strlen(", hBitmap? = 0x00000000") : 0;
      if (textLength != 0) {
        // Whatever the owner wrote, the text ends where the query allows.
        text[textLength < MENU_TEXT_MAX ? textLength : MENU_TEXT_MAX] = '\0';
        // On a terminal the owner's control bytes are escaped first, so that
        // the markers that stand for its tabs stay the program's own.
        char shown[SHOWN_TEXT_SIZE(MENU_TEXT_MAX + 1)];
        char* itemText = text;
        size_t itemRoom = MENU_BUFFER_SIZE - MENU_TEXT_OFFSET;
        if (ReportToTerminal()) {
          itemText = EscapeControlBytes(text, true, shown, sizeof shown);
          itemRoom = sizeof shown;
        }
        ReplaceAll(itemText, itemRoom, "\t", kTabMarker);
        WriteQuotedText(line, itemText, handlePart);
      }
      if (record->hItem != 0) {
        size_t used = strlen(line);
        snprintf(line + used, sizeof line - used, "%shBitmap? = 0x%08lX", textLength != 0 ? ", " : "",
                 (unsigned long)record->hItem);
      }
    }
    printf("%s0x%04lX : %s\n", prefix, (unsigned long)id, line);

    HWND subMenu = record->hwndSubMenu;
    if (subMenu == NULLHANDLE) {
      continue;
    }
    if (WasShown(subMenu)) {
      printf("%s<<Sub-menu 0x%08lX is shown above, not followed>>\n", prefix, (unsigned long)subMenu);
    } else if (depth + 1 > MENU_DEPTH_MAX) {
      printf("%s<<Sub-menu 0x%08lX nested too deep, not followed>>\n", prefix, (unsigned long)subMenu);
    } else if (g_menuShownCount == MENU_SHOWN_MAX) {
      printf("%s<<Sub-menu 0x%08lX not followed, too many sub-menus>>\n", prefix, (unsigned long)subMenu);
    } else {
      g_menuShown[g_menuShownCount++] = subMenu;
      DumpMenuLevel(subMenu, depth + 1);  // a nested level's status is not used
    }
  }

  if (depth != 0) {
    PrintFrameLine(depth, "\xC8");
  }
  return 0;
}
