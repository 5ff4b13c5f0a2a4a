// The PM and control-program operations of src/pm/pm.h, defined once for
// every backend: WinInitialize picks the backend for the run (and opens the
// journal), each call is forwarded to the backend's table and then written to
// the journal with its arguments and result, and the error record is served
// here, since it is one for all backends.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "backend.h"
#include "backend_choice.h"
#include "error_record.h"
#include "journal.h"
#include "path_text.h"
#include "pm/pm.h"

namespace {

// The backend of the run; null before the first WinInitialize.
const PmBackend* g_backend = nullptr;
// Between WinInitialize and WinTerminate: a second WinInitialize keeps the run.
bool g_running = false;

// The backend, or the unusable one when PM was never started, so that a
// call out of order fails instead of crashing.
const PmBackend& B() {
  if (!g_backend) g_backend = UnusableBackend(kErrOutOfRange, "PM is not started");
  return *g_backend;
}

// The error records handed out and not yet freed. A record is one allocation
// laid out as ERRINFO, then the array of 16-bit message offsets (one entry),
// then the zero-ended message.
std::unordered_set<PERRINFO>& Records() {
  static std::unordered_set<PERRINFO> records;
  return records;
}
constexpr std::size_t kOffsetArray = sizeof(ERRINFO);
constexpr std::size_t kMessageAt = kOffsetArray + 4;  // one USHORT offset, kept 4-byte aligned
// Offsets are 16 bits, so the message must end within 64 KiB of the record's start.
constexpr std::size_t kMaxMessage = 0xFFFF - kMessageAt - 1;

// A record's journal form.
std::string RecordText(PERRINFO info) { return Format("{idError=%s}", JHex(info->idError).c_str()); }

const char* Bool(BOOL b) { return b ? "1" : "0"; }

// Whether the open journal is the desktop file that the simulation would
// serve (PMSIM_DESKTOP, also through a link): its lines would be appended to
// the desktop. Then the journal is closed unwritten and *message says why.
bool JournalIsDesktopFile(const char* journal, std::string* message) {
  const char* desktop = std::getenv("PMSIM_DESKTOP");
  if (!JournalOpen() || !desktop || !*desktop || !JournalIsFile(desktop)) return false;
  CloseJournal();
  *message = FileMessage("Journal file ", journal, ": is the desktop file; PMSIM_JOURNAL and PMSIM_DESKTOP must name two files");
  return true;
}

}  // namespace

const PmBackend* CurrentBackend() { return g_backend; }

HAB WinInitialize(ULONG flOptions) {
  if (!g_running) {
    g_running = true;
    ClearPmError();
    ERRORID id = 0;
    std::string message;
    const char* journal = std::getenv("PMSIM_JOURNAL");
    const PmBackend* chosen = nullptr;
    // The journal comes first, so that a run whose journal cannot be written changes nothing.
    bool journalUnusable =
        journal && *journal && (!OpenJournal(journal, &message) || JournalIsDesktopFile(journal, &message));
    if (journalUnusable) id = kErrDesktopFile;
    else chosen = ChooseBackend(&id, &message);
    if (chosen && !chosen->Start(&id, &message)) chosen = nullptr;
    g_backend = chosen ? chosen : UnusableBackend(id, message);
  }
  HAB hab = B().Initialize(flOptions);
  Journal([&] { return Format("WinInitialize(%lu) = %s", (unsigned long)flOptions, JHex(hab).c_str()); });
  return hab;
}

BOOL WinTerminate(HAB hab) {
  BOOL ok = B().Terminate(hab);
  Journal([&] { return Format("WinTerminate(%s) = %s", JHex(hab).c_str(), Bool(ok)); });
  // A journal that lost lines fails the end of the run like a failed save
  // does; a failed save is the graver loss and keeps its own error.
  std::string journalFault;
  if (!CloseJournal(&journalFault) && ok) {
    RecordPmError(kErrDesktopFile, journalFault);
    ok = FALSE;
  }
  // The last error survives the run, so that a caller can still ask for it.
  g_running = false;
  return ok;
}

HMQ WinCreateMsgQueue(HAB hab, LONG cmsg) {
  HMQ hmq = B().CreateMsgQueue(hab, cmsg);
  Journal([&] { return Format("WinCreateMsgQueue(%s, %ld) = %s", JHex(hab).c_str(), (long)cmsg, JHex(hmq).c_str()); });
  return hmq;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  BOOL ok = B().DestroyMsgQueue(hmq);
  Journal([&] { return Format("WinDestroyMsgQueue(%s) = %s", JHex(hmq).c_str(), Bool(ok)); });
  return ok;
}

HENUM WinBeginEnumWindows(HWND hwnd) {
  HENUM henum = B().BeginEnumWindows(hwnd);
  Journal([&] { return Format("WinBeginEnumWindows(%s) = %s", JHex(hwnd).c_str(), JHex(henum).c_str()); });
  return henum;
}

HWND WinGetNextWindow(HENUM henum) {
  HWND next = B().GetNextWindow(henum);
  Journal([&] { return Format("WinGetNextWindow(%s) = %s", JHex(henum).c_str(), JHex(next).c_str()); });
  return next;
}

BOOL WinEndEnumWindows(HENUM henum) {
  BOOL ok = B().EndEnumWindows(henum);
  Journal([&] { return Format("WinEndEnumWindows(%s) = %s", JHex(henum).c_str(), Bool(ok)); });
  return ok;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  LONG copied = B().QueryWindowText(hwnd, cchBufferMax, pchBuffer);
  Journal([&] { return Format("WinQueryWindowText(%s, %ld, %s) = %ld", JHex(hwnd).c_str(), (long)cchBufferMax,
                              JQuote(pchBuffer && copied > 0 ? pchBuffer : "", copied > 0 ? (std::size_t)copied : 0).c_str(),
                              (long)copied); });
  return copied;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  HWND result = B().QueryWindow(hwnd, cmd);
  Journal([&] { return Format("WinQueryWindow(%s, %ld) = %s", JHex(hwnd).c_str(), (long)cmd, JHex(result).c_str()); });
  return result;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp) {
  BOOL ok = B().QueryWindowPos(hwnd, pswp);
  if (ok)
    Journal([&] { return Format("WinQueryWindowPos(%s, {fl=%s, x=%ld, y=%ld, cx=%ld, cy=%ld}) = 1", JHex(hwnd).c_str(),
                                JHex(pswp->fl).c_str(), (long)pswp->x, (long)pswp->y, (long)pswp->cx, (long)pswp->cy); });
  else
    Journal([&] { return Format("WinQueryWindowPos(%s, -) = 0", JHex(hwnd).c_str()); });
  return ok;
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  HWND found = B().WindowFromID(hwndParent, id);
  Journal([&] { return Format("WinWindowFromID(%s, %s) = %s", JHex(hwndParent).c_str(), JHex(id).c_str(), JHex(found).c_str()); });
  return found;
}

BOOL WinQueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid) {
  BOOL ok = B().QueryWindowProcess(hwnd, ppid, ptid);
  Journal([&] { return Format("WinQueryWindowProcess(%s, %lu, %lu) = %s", JHex(hwnd).c_str(),
                              (unsigned long)(ppid ? *ppid : 0), (unsigned long)(ptid ? *ptid : 0), Bool(ok)); });
  return ok;
}

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  BOOL ok = B().SetWindowPos(hwnd, hwndInsertBehind, x, y, cx, cy, fl);
  Journal([&] { return Format("WinSetWindowPos(%s, %s, %ld, %ld, %ld, %ld, %s) = %s", JHex(hwnd).c_str(),
                              JHex(hwndInsertBehind).c_str(), (long)x, (long)y, (long)cx, (long)cy, JHex(fl).c_str(), Bool(ok)); });
  return ok;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  BOOL ok = B().SetWindowText(hwnd, pszText);
  Journal([&] { return Format("WinSetWindowText(%s, %s) = %s", JHex(hwnd).c_str(), JQuote(pszText).c_str(), Bool(ok)); });
  return ok;
}

BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd) {
  BOOL ok = B().SetActiveWindow(hwndDesktop, hwnd);
  Journal([&] { return Format("WinSetActiveWindow(%s, %s) = %s", JHex(hwndDesktop).c_str(), JHex(hwnd).c_str(), Bool(ok)); });
  return ok;
}

BOOL WinSetSysModalWindow(HWND hwndDesktop, HWND hwnd) {
  BOOL ok = B().SetSysModalWindow(hwndDesktop, hwnd);
  Journal([&] { return Format("WinSetSysModalWindow(%s, %s) = %s", JHex(hwndDesktop).c_str(), JHex(hwnd).c_str(), Bool(ok)); });
  return ok;
}

BOOL WinSetSysValue(HWND hwndDesktop, LONG iSysValue, LONG lValue) {
  BOOL ok = B().SetSysValue(hwndDesktop, iSysValue, lValue);
  Journal([&] { return Format("WinSetSysValue(%s, %ld, %ld) = %s", JHex(hwndDesktop).c_str(), (long)iSysValue, (long)lValue, Bool(ok)); });
  return ok;
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren) {
  BOOL ok = B().InvalidateRect(hwnd, prcl, fIncludeChildren);
  Journal([&] {
    std::string rect = prcl ? Format("{%ld, %ld, %ld, %ld}", (long)prcl->xLeft, (long)prcl->yBottom, (long)prcl->xRight,
                                     (long)prcl->yTop)
                            : "NULL";
    return Format("WinInvalidateRect(%s, %s, %lu) = %s", JHex(hwnd).c_str(), rect.c_str(), (unsigned long)fIncludeChildren, Bool(ok));
  });
  return ok;
}

BOOL WinFlashWindow(HWND hwnd, BOOL fFlash) {
  BOOL ok = B().FlashWindow(hwnd, fFlash);
  Journal([&] { return Format("WinFlashWindow(%s, %lu) = %s", JHex(hwnd).c_str(), (unsigned long)fFlash, Bool(ok)); });
  return ok;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  BOOL ok = B().PostMsg(hwnd, msg, mp1, mp2);
  Journal([&] { return Format("WinPostMsg(%s, %s, %s, %s) = %s", JHex(hwnd).c_str(), JHex(msg).c_str(),
                              JHex((std::uintptr_t)mp1).c_str(), JHex((std::uintptr_t)mp2).c_str(), Bool(ok)); });
  return ok;
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT result = B().SendMsg(hwnd, msg, mp1, mp2);
  Journal([&] { return Format("WinSendMsg(%s, %s, %s, %s) = %s", JHex(hwnd).c_str(), JHex(msg).c_str(),
                              JHex((std::uintptr_t)mp1).c_str(), JHex((std::uintptr_t)mp2).c_str(),
                              JHex((std::uintptr_t)result).c_str()); });
  return result;
}

PERRINFO WinGetErrorInfo(HAB hab) {
  // The anchor block is not looked at: the menu operations pass 0 and get the same record.
  PERRINFO info = nullptr;
  ERRORID id = 0;
  std::string message;
  bool faulted = g_backend && g_backend->CallFails && g_backend->CallFails("WinGetErrorInfo");
  if (!faulted && PeekPmError(&id, &message)) {
    std::size_t len = std::min(message.size(), kMaxMessage);
    auto* block = static_cast<unsigned char*>(std::calloc(1, kMessageAt + len + 1));
    if (block) {
      info = reinterpret_cast<PERRINFO>(block);
      info->cbFixedErrInfo = sizeof(ERRINFO);
      info->idError = id;
      info->cDetailLevel = 1;
      info->offaoffszMsg = kOffsetArray;
      info->offBinaryData = 0;
      USHORT offset = (USHORT)kMessageAt;
      std::memcpy(block + kOffsetArray, &offset, sizeof offset);
      std::memcpy(block + kMessageAt, message.data(), len);
      Records().insert(info);
      ClearPmError();
    }
  }
  Journal([&] { return Format("WinGetErrorInfo(%s) = %s", JHex(hab).c_str(), info ? RecordText(info).c_str() : "NULL"); });
  return info;
}

BOOL WinFreeErrorInfo(PERRINFO perrinfo) {
  bool known = perrinfo && Records().count(perrinfo);
  std::string shown = known ? RecordText(perrinfo) : perrinfo ? JHex((std::uintptr_t)perrinfo) : "NULL";
  BOOL ok = FALSE;
  if (known) {
    Records().erase(perrinfo);
    std::free(perrinfo);
    // A staged failure is reported, but the record is released all the same.
    bool faulted = g_backend && g_backend->CallFails && g_backend->CallFails("WinFreeErrorInfo");
    ok = faulted ? FALSE : TRUE;
  } else {
    RecordPmError(kErrOutOfRange, "Parameter out of range");
  }
  Journal([&] { return Format("WinFreeErrorInfo(%s) = %s", shown.c_str(), Bool(ok)); });
  return ok;
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  ULONG result = B().MessageBox(hwndParent, hwndOwner, pszText, pszCaption, idWindow, flStyle);
  Journal([&] { return Format("WinMessageBox(%s, %s, %s, %s, %s, %s) = %s", JHex(hwndParent).c_str(), JHex(hwndOwner).c_str(),
                              JQuote(pszText).c_str(), JQuote(pszCaption).c_str(), JHex(idWindow).c_str(), JHex(flStyle).c_str(),
                              JHex(result).c_str()); });
  return result;
}

APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag) {
  APIRET rc = B().AllocSharedMem(ppb, pszName, cb, flag);
  Journal([&] { return Format("DosAllocSharedMem(%lu, %s) = %lu", (unsigned long)cb, JHex(flag).c_str(), (unsigned long)rc); });
  return rc;
}

APIRET DosGiveSharedMem(PVOID pb, PID pid, ULONG flag) {
  APIRET rc = B().GiveSharedMem(pb, pid, flag);
  Journal([&] { return Format("DosGiveSharedMem(%s, %lu, %s) = %lu", JHex((std::uintptr_t)pb).c_str(), (unsigned long)pid,
                              JHex(flag).c_str(), (unsigned long)rc); });
  return rc;
}

APIRET DosBeep(ULONG frequency, ULONG duration) {
  APIRET rc = B().Beep(frequency, duration);
  Journal([&] { return Format("DosBeep(%lu, %lu) = %lu", (unsigned long)frequency, (unsigned long)duration, (unsigned long)rc); });
  return rc;
}
