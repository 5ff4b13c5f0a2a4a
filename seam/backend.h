// The seam between the program and the PM backends. The program calls the
// operations of src/pm/pm.h; the seam (pm_calls.cc) defines them once: it
// picks a backend when PM starts, writes every call to the journal when one
// is open, and forwards the call to the backend's table below. A backend
// serves the operations and nothing else: it never journals a call itself
// (it may add a note line with JournalLine), and it reports failures through
// the one error record of error_record.h.
#pragma once

#include <string>

#include "pm/pm.h"

// The operations of one backend, with PM's signatures and meanings (pm.h).
// Every entry is set. WinGetErrorInfo and WinFreeErrorInfo are the seam's
// own (the error record is shared); a backend that stages faults for them
// says so through CallFails.
struct PmBackend {
  const char* name;  // "sim", "x11", "kde", "win32": the TEMBRIAL_BACKEND word

  // Gets the backend ready for one run, before WinInitialize is forwarded.
  // False, with the error id and message, when it cannot serve the run (a
  // desktop file that cannot be used, no display): the seam then serves the
  // run with the unusable backend, which fails every PM call with that error.
  bool (*Start)(ERRORID* id, std::string* message);
  // A staged failure of a call that the seam serves itself (the error
  // calls): true, with the error recorded, when the call must fail. May be
  // null: nothing is staged.
  bool (*CallFails)(const char* call);

  HAB (*Initialize)(ULONG flOptions);
  // Ends the run: a backend that keeps state (a desktop file) writes it here;
  // FALSE, with the error recorded, when that failed.
  BOOL (*Terminate)(HAB hab);
  HMQ (*CreateMsgQueue)(HAB hab, LONG cmsg);
  BOOL (*DestroyMsgQueue)(HMQ hmq);

  HENUM (*BeginEnumWindows)(HWND hwnd);
  HWND (*GetNextWindow)(HENUM henum);
  BOOL (*EndEnumWindows)(HENUM henum);

  LONG (*QueryWindowText)(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
  HWND (*QueryWindow)(HWND hwnd, LONG cmd);
  BOOL (*QueryWindowPos)(HWND hwnd, PSWP pswp);
  HWND (*WindowFromID)(HWND hwndParent, ULONG id);
  BOOL (*QueryWindowProcess)(HWND hwnd, PPID ppid, PTID ptid);

  BOOL (*SetWindowPos)(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
  BOOL (*SetWindowText)(HWND hwnd, PCSZ pszText);
  BOOL (*SetActiveWindow)(HWND hwndDesktop, HWND hwnd);
  BOOL (*SetSysModalWindow)(HWND hwndDesktop, HWND hwnd);
  BOOL (*SetSysValue)(HWND hwndDesktop, LONG iSysValue, LONG lValue);
  BOOL (*InvalidateRect)(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
  BOOL (*FlashWindow)(HWND hwnd, BOOL fFlash);

  BOOL (*PostMsg)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
  MRESULT (*SendMsg)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

  ULONG (*MessageBox)(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

  APIRET (*AllocSharedMem)(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);
  APIRET (*GiveSharedMem)(PVOID pb, PID pid, ULONG flag);
  APIRET (*Beep)(ULONG frequency, ULONG duration);
};

// The backends built into this program; each returns its table.
const PmBackend* SimBackend();
#ifdef TEMBRIAL_HAVE_X11
const PmBackend* X11Backend();
#endif
#ifdef TEMBRIAL_HAVE_KDE
const PmBackend* KdeBackend();
// Whether the session bus has a KWin that offers its scripting (bounded in time); the connection stays for the run.
bool KdeOffersScripting();
#endif
#ifdef TEMBRIAL_HAVE_WIN32
const PmBackend* Win32Backend();
#endif

// The backend serving the run since the last WinInitialize (null before).
const PmBackend* CurrentBackend();

// The handles that every backend hands out for the one anchor block and the
// one message queue of a run.
constexpr HAB kAnchorBlock = 0x00010001;
constexpr HMQ kMessageQueue = 0x00020001;
