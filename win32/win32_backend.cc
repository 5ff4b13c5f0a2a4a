// The Win32 backend: PM's operations on the windows and menus of a Windows
// desktop (or Wine's). This file speaks PM: it checks and converts the
// arguments, keeps the run's enumerations and shared blocks, and records the
// errors; the Win32 work is done by the w32 functions of the other files.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "backend_registry.h"
#include "error_record.h"
#include "journal.h"
#include "shared_blocks.h"
#include "stateless_backend.h"
#include "win_capture.h"
#include "win_errors.h"
#include "win_menus.h"
#include "win_messages.h"
#include "win_system.h"
#include "win_windows.h"

namespace {

// --- Enumerations: a snapshot of the children taken when one begins. ---
struct Enumeration {
  std::vector<std::uint32_t> children;
  std::size_t next = 0;
};
// The enumerations begun and not ended, by handle.
std::map<HENUM, Enumeration>& Enumerations() {
  static std::map<HENUM, Enumeration> all;
  return all;
}
// Enumeration handles: 0x0003nnnn, counted through the run.
HENUM g_nextEnum = 0x00030001;

// --- Shared blocks: made in this process, given to processes by id. ---
// A menu's owner answers through the hook library, and the answer is copied
// into a block only when the block was given to the owner's process, so
// that no program is handed memory it was not given. The blocks made in this run:
SharedBlocks& Blocks() {
  static SharedBlocks blocks;
  return blocks;
}

// Whether process pid may write length bytes at address: all of them in one block given to it.
bool MayWrite(std::uint32_t pid, const void* address, std::size_t length) {
  const SharedBlock* block = Blocks().Holding(address, length);
  if (block && SharedBlocks::GivenTo(*block, pid)) return true;
  Journal([&] {
    return Format("! process %lu may not write %lu bytes at %s", (unsigned long)pid, (unsigned long)length,
                  JHex((std::uintptr_t)address).c_str());
  });
  return false;
}

// --- The table's entries, with PM's meanings (pm.h, backend.h). ---

bool Start(ERRORID* id, std::string* message) {
  std::uint32_t error = 0;
  if (w32::Start(&error, message)) return true;
  *id = error;
  return false;
}

HAB Initialize(ULONG) { return kAnchorBlock; }

BOOL Terminate(HAB) {
  w32::Stop();
  Enumerations().clear();
  // The run's blocks end with it: a later run in this process gives its own.
  for (const SharedBlock& b : Blocks().All()) w32::FreeBlock((void*)b.start);
  Blocks().Clear();
  return TRUE;
}

HMQ CreateMsgQueue(HAB, LONG) { return kMessageQueue; }
BOOL DestroyMsgQueue(HMQ) { return TRUE; }

HENUM BeginEnumWindows(HWND hwnd) {
  Enumeration e;
  if (!w32::ListChildren(hwnd, &e.children)) return NULLHANDLE;
  HENUM henum = g_nextEnum++;
  Enumerations()[henum] = std::move(e);
  return henum;
}

HWND GetNextWindow(HENUM henum) {
  auto it = Enumerations().find(henum);
  if (it == Enumerations().end()) {
    RecordPmError(kErrInvalidEnum, "Invalid enumeration handle");
    return NULLHANDLE;
  }
  Enumeration& e = it->second;
  return e.next < e.children.size() ? e.children[e.next++] : NULLHANDLE;
}

BOOL EndEnumWindows(HENUM henum) {
  if (!Enumerations().erase(henum)) {
    RecordPmError(kErrInvalidEnum, "Invalid enumeration handle");
    return FALSE;
  }
  return TRUE;
}

LONG QueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  std::string text;
  if (!w32::WindowText(hwnd, cchBufferMax > 0 ? (std::size_t)cchBufferMax - 1 : 0, &text)) {
    if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
    return 0;
  }
  if (!pchBuffer || cchBufferMax <= 0) return 0;
  std::memcpy(pchBuffer, text.data(), text.size());
  pchBuffer[text.size()] = '\0';
  return (LONG)text.size();
}

HWND QueryWindow(HWND hwnd, LONG cmd) {
  std::uint32_t related = 0;
  return w32::RelatedWindow(hwnd, cmd, &related) ? related : NULLHANDLE;
}

BOOL QueryWindowPos(HWND hwnd, PSWP pswp) {
  w32::Position pos;
  if (!w32::WindowPosition(hwnd, &pos)) return FALSE;
  *pswp = SWP{pos.fl, pos.x, pos.y, pos.cx, pos.cy, pos.insertBehind, hwnd};
  return TRUE;
}

HWND WindowFromID(HWND hwndParent, ULONG id) {
  std::uint32_t child = 0;
  return w32::ChildFromId(hwndParent, id, &child) ? child : NULLHANDLE;
}

BOOL QueryWindowProcess(HWND hwnd, PPID ppid, PTID ptid) {
  std::uint32_t pid = 0, tid = 0;
  if (!w32::WindowProcess(hwnd, &pid, &tid)) return FALSE;
  if (ppid) *ppid = pid;
  if (ptid) *ptid = tid;
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  return w32::SetPosition(hwnd, behind, x, y, cx, cy, fl) ? TRUE : FALSE;
}

BOOL SetWindowText(HWND hwnd, PCSZ text) { return w32::SetText(hwnd, text) ? TRUE : FALSE; }

BOOL SetActiveWindow(HWND, HWND hwnd) { return w32::Activate(hwnd) ? TRUE : FALSE; }

BOOL SetSysModalWindow(HWND, HWND hwnd) { return w32::SetSysModal(hwnd) ? TRUE : FALSE; }

BOOL SetSysValue(HWND, LONG index, LONG value) { return w32::SetSysValue(index, value) ? TRUE : FALSE; }

BOOL InvalidateRect(HWND hwnd, const RECTL* prcl, BOOL children) {
  w32::Rect r{};
  if (prcl) r = w32::Rect{prcl->xLeft, prcl->yBottom, prcl->xRight, prcl->yTop};
  return w32::Invalidate(hwnd, prcl ? &r : nullptr, children != FALSE) ? TRUE : FALSE;
}

BOOL FlashWindow(HWND hwnd, BOOL flash) { return w32::Flash(hwnd, flash != FALSE) ? TRUE : FALSE; }

BOOL PostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return w32::Post(hwnd, msg, (std::uintptr_t)mp1, (std::uintptr_t)mp2) ? TRUE : FALSE;
}

MRESULT SendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (w32::IsMenuHandle(hwnd)) return (MRESULT)w32::MenuMessage(hwnd, msg, (std::uintptr_t)mp1, mp2, MayWrite);
  return (MRESULT)w32::Send(hwnd, msg, (std::uintptr_t)mp1, (std::uintptr_t)mp2);
}

ULONG MessageBox(HWND, HWND, PCSZ text, PCSZ caption, ULONG, ULONG style) {
  return w32::ShowMessageBox(text, caption, style);
}

APIRET AllocSharedMem(PPVOID ppb, PCSZ, ULONG cb, ULONG flag) {
  // PM rounds a block up to whole pages; so does Windows.
  void* block = cb ? w32::AllocateBlock(cb) : nullptr;
  if (!block) return 8;  // ERROR_NOT_ENOUGH_MEMORY
  Blocks().Add(block, cb, flag);
  *ppb = block;
  return NO_ERROR;
}

APIRET GiveSharedMem(PVOID pb, PID pid, ULONG) {
  SharedBlock* block = Blocks().At(pb);
  if (!block) return 487;                       // ERROR_INVALID_ADDRESS
  if (!w32::ProcessExists(pid)) return 303;     // ERROR_INVALID_PROCID
  SharedBlocks::Give(block, pid);
  return NO_ERROR;
}

APIRET Beep(ULONG frequency, ULONG duration) { return w32::Beep(frequency, duration); }

// On Windows every run that names no backend is Win32's.
PmClaim Claims() { return PmClaim::kNative; }

const PmBackend kWin32Backend = {
    .name = "win32",
    .Claims = Claims,
    .Refusals = PmStateless<Win32KnownRefusals>,
    .WindowIds = PmStateless<Win32KnownWindowIds>,
    .Start = PmStatelessStart<Start>,
    // Every operation's slot, by the name of its function above.
#define PM_OPERATION(prefix, name, ...) .name = PmStateless<name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kWin32Backend);

}  // namespace
