// The simulated PM's operations, one for each entry of the backend table
// (sim_backend.cc); each does what PM does to the simulated desktop and
// records its error in the shared error record when it fails.
#pragma once

#include <string>

#include "pm/pm.h"

// Loads the desktop of PMSIM_DESKTOP (read without the lock, which the first
// change takes) or the sample desktop; false with the error's id and message
// when it cannot be used.
bool SimStart(ERRORID* id, std::string* message);
// A staged fault of one of the seam's error calls.
bool SimCallFails(const char* call);

HAB SimInitialize(ULONG flOptions);
BOOL SimTerminate(HAB hab);
HMQ SimCreateMsgQueue(HAB hab, LONG cmsg);
BOOL SimDestroyMsgQueue(HMQ hmq);

HENUM SimBeginEnumWindows(HWND hwnd);
HWND SimGetNextWindow(HENUM henum);
BOOL SimEndEnumWindows(HENUM henum);

LONG SimQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
HWND SimQueryWindow(HWND hwnd, LONG cmd);
BOOL SimQueryWindowPos(HWND hwnd, PSWP pswp);
HWND SimWindowFromID(HWND hwndParent, ULONG id);
BOOL SimQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid);

BOOL SimSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL SimSetWindowText(HWND hwnd, PCSZ pszText);
BOOL SimSetActiveWindow(HWND hwndDesktop, HWND hwnd);
BOOL SimSetSysModalWindow(HWND hwndDesktop, HWND hwnd);
BOOL SimSetSysValue(HWND hwndDesktop, LONG iSysValue, LONG lValue);
BOOL SimInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL SimFlashWindow(HWND hwnd, BOOL fFlash);

BOOL SimPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT SimSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

ULONG SimMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

APIRET SimAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);
APIRET SimGiveSharedMem(PVOID pb, PID pid, ULONG flag);
APIRET SimBeep(ULONG frequency, ULONG duration);
