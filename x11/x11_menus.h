// The menu bars that X11 programs export on the session bus, served as PM
// menu windows: WinWindowFromID(FID_MENU) reads a window's whole menu once
// per run and hands out a handle for it, and each sub-menu has a handle of
// its own; the menu messages are answered from what was read. A build
// without the exported-menu reader serves no menus.
#pragma once

#include "pm/pm.h"
#include "x11_run.h"

// Whether hwnd is a menu handle of this run (menu handles are no X ids).
bool IsMenuHandle(X11Run& run, HWND hwnd);
// The handle of the window's menu bar, read from its export on first use;
// 0, with the PM error recorded (no session bus, no exported menu, a menu
// that cannot be read), otherwise.
HWND MenuBarOf(X11Run& run, WindowFacts& facts);
// The window manager's window menu is not readable from outside: always 0,
// with the PM error that says so.
HWND SystemMenuOf(WindowFacts& facts);
// The process of the program that exports the menu; false for a handle that names none.
bool MenuProcess(X11Run& run, HWND menu, PID* pid);
// The menu's answer to a menu message, as a PM menu window gives it (the
// run's menu book gives it); the menu cannot be changed from outside, so a
// deletion is refused whole.
MRESULT AnswerMenuMessage(X11Run& run, HWND menu, ULONG msg, MPARAM mp1, MPARAM mp2);
