// The PM operations as the X11 backend serves them, gathered into its table
// by x11_backend.cc. Each has the meaning and signature of pm.h; what each
// does on X11 is said above its definition.
#pragma once

#include <xcb/xcb.h>

#include "pm/pm.h"

// The handles that PM keeps for itself (0 to 5: HWND_DESKTOP, HWND_TOP and
// the like): no X window is handed out under one of them.
constexpr HWND kLastReservedHandle = 5;
// The X window behind a PM handle: the root for HWND_DESKTOP.
xcb_window_t XWindowOf(HWND hwnd);
// The PM handle of an X window: HWND_DESKTOP for the root.
HWND HandleOf(xcb_window_t window);

// Queries (x11_queries.cc).
HENUM X11BeginEnumWindows(HWND hwnd);
HWND X11GetNextWindow(HENUM henum);
BOOL X11EndEnumWindows(HENUM henum);
void X11ForgetEnumerations();
LONG X11QueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
HWND X11QueryWindow(HWND hwnd, LONG cmd);
BOOL X11QueryWindowPos(HWND hwnd, PSWP pswp);
HWND X11WindowFromID(HWND hwndParent, ULONG id);
BOOL X11QueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid);

// Changes (x11_changes.cc).
BOOL X11SetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL X11SetWindowText(HWND hwnd, PCSZ pszText);
BOOL X11SetActiveWindow(HWND hwndDesktop, HWND hwnd);
BOOL X11SetSysModalWindow(HWND hwndDesktop, HWND hwnd);
BOOL X11SetSysValue(HWND hwndDesktop, LONG iSysValue, LONG lValue);
BOOL X11InvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL X11FlashWindow(HWND hwnd, BOOL fFlash);
APIRET X11Beep(ULONG frequency, ULONG duration);

// Messages (x11_messages.cc).
BOOL X11PostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT X11SendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The message box (message_box.cc).
ULONG X11MessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);
