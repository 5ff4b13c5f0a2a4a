// The direct menu check: the program's PM menu messages on menus that this
// process can reach itself, which is how the Win32 backend reaches every
// program's menus on Windows (under Wine, other programs' menus go through
// the hook library instead, which the other cases cover). Prints what the
// menus answer, one line per question; the case compares the lines.
#include <cstdio>
#include <cstring>

#include "direct_menus_window.h"
#include "pm/pm.h"

namespace {

char* g_block;  // the shared block, given to this process

// Prints the answers for every item of menu, and of its sub-menus.
void PrintMenu(HWND menu, int depth) {
  ULONG count = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0));
  std::printf("%*scount %lu\n", depth * 2, "", (unsigned long)count);
  for (ULONG pos = 0; pos < count; ++pos) {
    USHORT id = SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMLONG(pos), 0));
    MENUITEM* item = (MENUITEM*)g_block;
    std::memset(item, 0, sizeof *item);
    ULONG found = LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(item)));
    char* text = g_block + 16;
    text[0] = '\0';
    ULONG length = SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, 46), MPFROMP(text)));
    std::printf("%*s0x%04X found=%lu position=%d style=0x%04X sub=%s text=\"%s\" (%lu)\n", depth * 2, "", id,
                (unsigned long)found, item->iPosition, item->afStyle, item->hwndSubMenu ? "yes" : "no", text,
                (unsigned long)length);
    if (item->hwndSubMenu) PrintMenu(item->hwndSubMenu, depth + 1);
  }
}

}  // namespace

int main() {
  HWND frame = MakeDirectFrame();
  if (!frame) return 2;
  HAB hab = WinInitialize(0);
  WinCreateMsgQueue(hab, 0);
  PID pid = 0;
  TID tid = 0;
  WinQueryWindowProcess(frame, &pid, &tid);
  void* block = nullptr;
  if (DosAllocSharedMem(&block, nullptr, 4096, OBJ_GIVEABLE | OBJ_GETTABLE | PAG_COMMIT | PAG_READ | PAG_WRITE) ||
      DosGiveSharedMem(block, pid, PAG_WRITE))
    return 2;
  g_block = static_cast<char*>(block);
  HWND bar = WinWindowFromID(frame, FID_MENU);
  std::printf("menu bar %s\n", bar ? "found" : "missing");
  if (bar) PrintMenu(bar, 0);
  // A text looked for from the menu bar is found in a sub-menu.
  ULONG length = SHORT1FROMMR(WinSendMsg(bar, MM_QUERYITEMTEXT, MPFROM2SHORT(111, 46), MPFROMP(g_block + 16)));
  std::printf("text of 0x006F from the bar \"%s\" (%lu)\n", g_block + 16, (unsigned long)length);
  // An answer for memory not given to the menu's process is not written.
  MENUITEM own{};
  std::printf("item into memory not given %lu\n",
              (unsigned long)LONGFROMMR(WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(201, FALSE), MPFROMP(&own))));
  std::printf("delete 0x006F, left %lu\n", (unsigned long)LONGFROMMR(WinSendMsg(bar, MM_DELETEITEM,
                                                                                MPFROM2SHORT(111, TRUE), 0)));
  std::printf("item 0x006F after the deletion %lu\n",
              (unsigned long)LONGFROMMR(WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(111, TRUE), MPFROMP(g_block))));
  HWND sys = WinWindowFromID(frame, FID_SYSMENU);
  std::printf("system menu %s\n", sys ? "found" : "missing");
  WinSendMsg(sys, MM_DELETEITEM, MPFROM2SHORT(0x8004, TRUE), 0);
  std::printf("close in the system menu after deleting 0x8004: %s\n", SystemMenuHasClose(frame) ? "yes" : "no");
  WinDestroyMsgQueue(0);
  WinTerminate(hab);
  return 0;
}
