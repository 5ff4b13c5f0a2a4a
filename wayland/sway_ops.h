// The PM operations as the Wayland backend serves them through sway's IPC,
// gathered into its table by wayland_backend.cc. Each takes the run and has
// the meaning and signature of pm.h; what each does on sway is said above
// its definition; those that every Wayland run serves alike are wayland_run.h's.
#pragma once

#include "pm/pm.h"
#include "sway_session.h"

// Queries (from the tree read at the start).
HENUM SwayBeginEnumWindows(SwayRun& run, HWND hwnd);
LONG SwayQueryWindowText(SwayRun& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
HWND SwayQueryWindow(SwayRun& run, HWND hwnd, LONG cmd);
BOOL SwayQueryWindowPos(SwayRun& run, HWND hwnd, PSWP pswp);
HWND SwayWindowFromID(SwayRun& run, HWND hwndParent, ULONG id);
BOOL SwayQueryWindowProcess(SwayRun& run, HWND hwnd, PPID ppid, PTID ptid);

// Changes (queued as sway commands).
BOOL SwaySetWindowPos(SwayRun& run, HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL SwaySetWindowText(SwayRun& run, HWND hwnd, PCSZ pszText);
BOOL SwaySetActiveWindow(SwayRun& run, HWND hwndDesktop, HWND hwnd);
BOOL SwaySetSysModalWindow(SwayRun& run, HWND hwndDesktop, HWND hwnd);
BOOL SwayInvalidateRect(SwayRun& run, HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL SwayFlashWindow(SwayRun& run, HWND hwnd, BOOL fFlash);
BOOL SwayPostMsg(SwayRun& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG SwayMessageBox(SwayRun& run, HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);
