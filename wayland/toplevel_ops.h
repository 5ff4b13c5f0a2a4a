// The PM operations as the Wayland backend serves them through
// wlr-foreign-toplevel-management, for its table in wayland_backend.cc.
// Each has the meaning and signature of pm.h; the operations that this path
// serves like the sway one are wayland_run.h's.
#pragma once

#include "pm/pm.h"
#include "toplevel_session.h"

HENUM ToplevelBeginEnumWindows(ToplevelRun& run, HWND hwnd);
LONG ToplevelQueryWindowText(ToplevelRun& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
HWND ToplevelQueryWindow(ToplevelRun& run, HWND hwnd, LONG cmd);
BOOL ToplevelQueryWindowPos(ToplevelRun& run, HWND hwnd, PSWP pswp);
HWND ToplevelWindowFromID(ToplevelRun& run, HWND hwndParent, ULONG id);
BOOL ToplevelQueryWindowProcess(ToplevelRun& run, HWND hwnd, PPID ppid, PTID ptid);
BOOL ToplevelSetWindowPos(ToplevelRun& run, HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL ToplevelSetWindowText(ToplevelRun& run, HWND hwnd, PCSZ pszText);
BOOL ToplevelSetActiveWindow(ToplevelRun& run, HWND hwndDesktop, HWND hwnd);
BOOL ToplevelSetSysModalWindow(ToplevelRun& run, HWND hwndDesktop, HWND hwnd);
BOOL ToplevelInvalidateRect(ToplevelRun& run, HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL ToplevelFlashWindow(ToplevelRun& run, HWND hwnd, BOOL fFlash);
BOOL ToplevelPostMsg(ToplevelRun& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL ToplevelTerminate(ToplevelRun& run, HAB hab);
ULONG ToplevelMessageBox(ToplevelRun& run, HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                         ULONG flStyle);
