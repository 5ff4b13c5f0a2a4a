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

// One run on the Windows desktop.
struct Win32Run : PmRunState {
  Win32Run() = default;
  Win32Run(const Win32Run&) = delete;
  Win32Run& operator=(const Win32Run&) = delete;
  // Frees the blocks that are still there (a run that never ended); its menus end with it.
  ~Win32Run() override;

  // The menus handed out and the reach of their owners; the helper window answers into them.
  w32::RunMenus menus = w32::NewMenuOwners();
  // The enumerations begun and not ended, by handle.
  std::map<HENUM, Enumeration> enumerations;
  // Enumeration handles: 0x0003nnnn, counted through the run.
  HENUM nextEnum = 0x00030001;
  // --- Shared blocks: made in this process, given to processes by id. ---
  // A menu's owner answers through the hook library, and the answer is copied
  // into a block only when the block was given to the owner's process, so
  // that no program is handed memory it was not given. The blocks made in this run:
  SharedBlocks blocks;
};

// The run's blocks end with it: a later run in this process gives its own.
void FreeBlocks(Win32Run& run) {
  for (const SharedBlock& b : run.blocks.All()) w32::FreeBlock((void*)b.start);
  run.blocks.Clear();
}

Win32Run::~Win32Run() { FreeBlocks(*this); }

// Whether process pid may write length bytes at address: all of them in one block given to it.
bool MayWrite(const Win32Run& run, std::uint32_t pid, const void* address, std::size_t length) {
  const SharedBlock* block = run.blocks.Holding(address, length);
  if (block && SharedBlocks::GivenTo(*block, pid)) return true;
  Journal([&] {
    return Format("! process %lu may not write %lu bytes at %s", (unsigned long)pid, (unsigned long)length,
                  JHex((std::uintptr_t)address).c_str());
  });
  return false;
}

// --- The table's entries, with PM's meanings (pm.h, backend.h). ---

PmRun Start(ERRORID* id, std::string* message) {
  auto run = std::make_unique<Win32Run>();
  std::uint32_t error = 0;
  if (w32::Start(*run->menus, &error, message)) return run;
  *id = error;
  return nullptr;
}

HAB Initialize(Win32Run&, ULONG) { return kAnchorBlock; }

BOOL Terminate(Win32Run& run, HAB) {
  w32::Stop(*run.menus);
  run.enumerations.clear();
  FreeBlocks(run);
  return TRUE;
}

HMQ CreateMsgQueue(Win32Run&, HAB, LONG) { return kMessageQueue; }
BOOL DestroyMsgQueue(Win32Run&, HMQ) { return TRUE; }

HENUM BeginEnumWindows(Win32Run& run, HWND hwnd) {
  Enumeration e;
  if (!w32::ListChildren(*run.menus, hwnd, &e.children)) return NULLHANDLE;
  HENUM henum = run.nextEnum++;
  run.enumerations[henum] = std::move(e);
  return henum;
}

HWND GetNextWindow(Win32Run& run, HENUM henum) {
  auto it = run.enumerations.find(henum);
  if (it == run.enumerations.end()) {
    RecordPmError(kErrInvalidEnum, "Invalid enumeration handle");
    return NULLHANDLE;
  }
  Enumeration& e = it->second;
  return e.next < e.children.size() ? e.children[e.next++] : NULLHANDLE;
}

BOOL EndEnumWindows(Win32Run& run, HENUM henum) {
  if (!run.enumerations.erase(henum)) {
    RecordPmError(kErrInvalidEnum, "Invalid enumeration handle");
    return FALSE;
  }
  return TRUE;
}

LONG QueryWindowText(Win32Run& run, HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  std::string text;
  if (!w32::WindowText(*run.menus, hwnd, cchBufferMax > 0 ? (std::size_t)cchBufferMax - 1 : 0, &text)) {
    if (pchBuffer && cchBufferMax > 0) pchBuffer[0] = '\0';
    return 0;
  }
  if (!pchBuffer || cchBufferMax <= 0) return 0;
  std::memcpy(pchBuffer, text.data(), text.size());
  pchBuffer[text.size()] = '\0';
  return (LONG)text.size();
}

HWND QueryWindow(Win32Run& run, HWND hwnd, LONG cmd) {
  std::uint32_t related = 0;
  return w32::RelatedWindow(*run.menus, hwnd, cmd, &related) ? related : NULLHANDLE;
}

BOOL QueryWindowPos(Win32Run& run, HWND hwnd, PSWP pswp) {
  w32::Position pos;
  if (!w32::WindowPosition(*run.menus, hwnd, &pos)) return FALSE;
  *pswp = SWP{pos.fl, pos.x, pos.y, pos.cx, pos.cy, pos.insertBehind, hwnd};
  return TRUE;
}

HWND WindowFromID(Win32Run& run, HWND hwndParent, ULONG id) {
  std::uint32_t child = 0;
  return w32::ChildFromId(*run.menus, hwndParent, id, &child) ? child : NULLHANDLE;
}

BOOL QueryWindowProcess(Win32Run& run, HWND hwnd, PPID ppid, PTID ptid) {
  std::uint32_t pid = 0, tid = 0;
  if (!w32::WindowProcess(*run.menus, hwnd, &pid, &tid)) return FALSE;
  if (ppid) *ppid = pid;
  if (ptid) *ptid = tid;
  return TRUE;
}

BOOL SetWindowPos(Win32Run& run, HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  return w32::SetPosition(*run.menus, hwnd, behind, x, y, cx, cy, fl) ? TRUE : FALSE;
}

BOOL SetWindowText(Win32Run& run, HWND hwnd, PCSZ text) { return w32::SetText(*run.menus, hwnd, text) ? TRUE : FALSE; }

BOOL SetActiveWindow(Win32Run& run, HWND, HWND hwnd) { return w32::Activate(*run.menus, hwnd) ? TRUE : FALSE; }

BOOL SetSysModalWindow(Win32Run& run, HWND, HWND hwnd) { return w32::SetSysModal(*run.menus, hwnd) ? TRUE : FALSE; }

BOOL SetSysValue(Win32Run&, HWND, LONG index, LONG value) { return w32::SetSysValue(index, value) ? TRUE : FALSE; }

BOOL InvalidateRect(Win32Run& run, HWND hwnd, const RECTL* prcl, BOOL children) {
  w32::Rect r{};
  if (prcl) r = w32::Rect{prcl->xLeft, prcl->yBottom, prcl->xRight, prcl->yTop};
  return w32::Invalidate(*run.menus, hwnd, prcl ? &r : nullptr, children != FALSE) ? TRUE : FALSE;
}

BOOL FlashWindow(Win32Run& run, HWND hwnd, BOOL flash) { return w32::Flash(*run.menus, hwnd, flash != FALSE) ? TRUE : FALSE; }

BOOL PostMsg(Win32Run& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return w32::Post(*run.menus, hwnd, msg, (std::uintptr_t)mp1, (std::uintptr_t)mp2) ? TRUE : FALSE;
}

MRESULT SendMsg(Win32Run& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (w32::IsMenuHandle(*run.menus, hwnd)) return (MRESULT)w32::MenuMessage(*run.menus, hwnd, msg, (std::uintptr_t)mp1, mp2,
                                              [&run](std::uint32_t pid, const void* address, std::size_t length) {
                                                return MayWrite(run, pid, address, length);
                                              });
  return (MRESULT)w32::Send(hwnd, msg, (std::uintptr_t)mp1, (std::uintptr_t)mp2);
}

ULONG MessageBox(Win32Run&, HWND, HWND, PCSZ text, PCSZ caption, ULONG, ULONG style) {
  return w32::ShowMessageBox(text, caption, style);
}

APIRET AllocSharedMem(Win32Run& run, PPVOID ppb, PCSZ, ULONG cb, ULONG flag) {
  // PM rounds a block up to whole pages; so does Windows.
  void* block = cb ? w32::AllocateBlock(cb) : nullptr;
  if (!block) return 8;  // ERROR_NOT_ENOUGH_MEMORY
  run.blocks.Add(block, cb, flag);
  *ppb = block;
  return NO_ERROR;
}

APIRET GiveSharedMem(Win32Run& run, PVOID pb, PID pid, ULONG) {
  SharedBlock* block = run.blocks.At(pb);
  if (!block) return 487;                       // ERROR_INVALID_ADDRESS
  if (!w32::ProcessExists(pid)) return 303;     // ERROR_INVALID_PROCID
  SharedBlocks::Give(block, pid);
  return NO_ERROR;
}

APIRET Beep(Win32Run&, ULONG frequency, ULONG duration) { return w32::Beep(frequency, duration); }

// What a capture keeps of the run's windows.
void Refusals(Win32Run&, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals) {
  Win32KnownRefusals(windows, refusals);
}
void WindowIds(Win32Run& run, const std::vector<HWND>& windows, std::vector<ULONG>* ids) {
  Win32KnownWindowIds(*run.menus, windows, ids);
}

// Every function of the table takes the Win32 run.
using Serve = PmServe<Win32Run>;

// On Windows every run that names no backend is Win32's.
PmClaim Claims() { return PmClaim::kNative; }

const PmBackend kWin32Backend = {
    .name = "win32",
    .Claims = Claims,
    .Refusals = Serve::Op<Refusals>,
    .WindowIds = Serve::Op<WindowIds>,
    .Start = Start,
    // Every operation's slot, by the name of its function above.
#define PM_OPERATION(prefix, name, ...) .name = Serve::Op<name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kWin32Backend);

}  // namespace
