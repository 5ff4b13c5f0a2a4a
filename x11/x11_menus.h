// The menu bars that X11 programs export on the session bus, served as PM
// menu windows: WinWindowFromID(FID_MENU) reads a window's whole menu once
// per run and hands out a handle for it, and each sub-menu has a handle of
// its own; the menu messages are answered from what was read. A build
// without the exported-menu reader serves no menus.
#pragma once

#include "pm/pm.h"
#include "x11_desktop.h"

#ifdef TEMBRIAL_HAVE_LINUX_MENUS
// The handles and the menu messages' answers (IsMenuHandle, AnswerMenuMessage).
#include "menu_book.h"
#else
// Whether hwnd is a menu handle of this run (menu handles are no X ids).
bool IsMenuHandle(HWND hwnd);
// The menu's answer to a menu message, as a PM menu window gives it.
MRESULT AnswerMenuMessage(HWND menu, ULONG msg, MPARAM mp1, MPARAM mp2);
#endif

// The handle of the window's menu bar, read from its export on first use;
// 0, with the PM error recorded (no session bus, no exported menu, a menu
// that cannot be read), otherwise.
HWND MenuBarOf(WindowFacts& facts);
// The window manager's window menu is not readable from outside: always 0,
// with the PM error that says so.
HWND SystemMenuOf(WindowFacts& facts);
// The process of the program that exports the menu; false for a handle that names none.
bool MenuProcess(HWND menu, PID* pid);
// Forgets the run's menus and closes the session bus (start and end of a run).
void ForgetMenus();
