// The PM operations as the KDE backend serves them, gathered into its table
// by kde_backend.cc. Each has the meaning and signature of pm.h; what each
// does through KWin's scripting is said above its definition.
#pragma once

#include <string>

#include "pm/pm.h"

// Takes the windows' report of the run's script as the run's desktop; false with the reason.
bool KdeTakeReport(const std::string& report, std::string* reason);
// Forgets the run's windows and enumerations.
void KdeForgetDesktop();

HENUM KdeBeginEnumWindows(HWND hwnd);
HWND KdeGetNextWindow(HENUM henum);
BOOL KdeEndEnumWindows(HENUM henum);
LONG KdeQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
HWND KdeQueryWindow(HWND hwnd, LONG cmd);
BOOL KdeQueryWindowPos(HWND hwnd, PSWP pswp);
HWND KdeWindowFromID(HWND hwndParent, ULONG id);
BOOL KdeQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid);
BOOL KdeSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL KdeSetWindowText(HWND hwnd, PCSZ pszText);
BOOL KdeSetActiveWindow(HWND hwndDesktop, HWND hwnd);
BOOL KdeSetSysModalWindow(HWND hwndDesktop, HWND hwnd);
BOOL KdeSetSysValue(HWND hwndDesktop, LONG iSysValue, LONG lValue);
BOOL KdeInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL KdeFlashWindow(HWND hwnd, BOOL fFlash);
BOOL KdePostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT KdeSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
ULONG KdeMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);
