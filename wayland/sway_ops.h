// The PM operations as the Wayland backend serves them through sway's IPC,
// gathered into its table by wayland_backend.cc. Each has the meaning and
// signature of pm.h; what each does on sway is said above its definition.
#pragma once

#include "pm/pm.h"

// Queries (from the tree read at the start).
HENUM SwayBeginEnumWindows(HWND hwnd);
// Forgets the run's enumerations and close requests.
void SwayForgetRun();
LONG SwayQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
HWND SwayQueryWindow(HWND hwnd, LONG cmd);
BOOL SwayQueryWindowPos(HWND hwnd, PSWP pswp);
HWND SwayWindowFromID(HWND hwndParent, ULONG id);
BOOL SwayQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid);

// Changes (queued as sway commands).
BOOL SwaySetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL SwaySetWindowText(HWND hwnd, PCSZ pszText);
BOOL SwaySetActiveWindow(HWND hwndDesktop, HWND hwnd);
BOOL SwaySetSysModalWindow(HWND hwndDesktop, HWND hwnd);
BOOL SwaySetSysValue(HWND hwndDesktop, LONG iSysValue, LONG lValue);
BOOL SwayInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL SwayFlashWindow(HWND hwnd, BOOL fFlash);
BOOL SwayPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT SwaySendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG SwayMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);
