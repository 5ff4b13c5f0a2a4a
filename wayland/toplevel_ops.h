// The PM operations as the Wayland backend serves them through
// wlr-foreign-toplevel-management, for its table in wayland_backend.cc.
// Each has the meaning and signature of pm.h; the operations that this path
// serves like the sway one (system values, messages other than CLOSE's,
// the message box) are sway_ops.h's.
#pragma once

#include "pm/pm.h"

HENUM ToplevelBeginEnumWindows(HWND hwnd);
LONG ToplevelQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
HWND ToplevelQueryWindow(HWND hwnd, LONG cmd);
BOOL ToplevelQueryWindowPos(HWND hwnd, PSWP pswp);
HWND ToplevelWindowFromID(HWND hwndParent, ULONG id);
BOOL ToplevelQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid);
BOOL ToplevelSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL ToplevelSetWindowText(HWND hwnd, PCSZ pszText);
BOOL ToplevelSetActiveWindow(HWND hwndDesktop, HWND hwnd);
BOOL ToplevelSetSysModalWindow(HWND hwndDesktop, HWND hwnd);
BOOL ToplevelInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL ToplevelFlashWindow(HWND hwnd, BOOL fFlash);
BOOL ToplevelPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Forgets the run's enumerations and close requests.
void ToplevelForgetRun();
