// The X11 backend's table: a run on the windows of the display that DISPLAY
// names. Start connects and asks the first questions; WinTerminate collects
// what is left and closes the connection, so that a process can run again.
#include <cstdlib>
#include <vector>

#include "backend.h"
#include "error_record.h"
#include "x11_connection.h"
#include "x11_desktop.h"
#include "x11_ops.h"

namespace {

// The shared-memory blocks of the run: plain memory, since on X11 no menu
// owner ever writes into it.
std::vector<void*> g_blocks;
bool g_queueAlive = false;

// Gives back the blocks of the run.
void FreeBlocks() {
  for (void* p : g_blocks) std::free(p);
  g_blocks.clear();
}

// Connects to the display and sends the first two batches of questions.
bool Start(ERRORID* id, std::string* message) {
  // A new run in the same process starts from nothing.
  ForgetDesktop();
  X11ForgetEnumerations();
  CloseDisplay();
  if (!OpenDisplay(id, message)) return false;
  AskDesktop();
  return true;
}

HAB Initialize(ULONG) { return kAnchorBlock; }

// Forgets the run's windows and closes the connection.
BOOL Terminate(HAB) {
  TidyOurLists();
  X11ForgetEnumerations();
  ForgetDesktop();
  CloseDisplay();
  FreeBlocks();
  g_queueAlive = false;
  return TRUE;
}

// The one queue of the run; X11 needs none of its own.
HMQ CreateMsgQueue(HAB, LONG) {
  g_queueAlive = true;
  return kMessageQueue;
}

// Ends the queue; a second end, or another handle, is out of range.
BOOL DestroyMsgQueue(HMQ hmq) {
  if (hmq != kMessageQueue || !g_queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  g_queueAlive = false;
  return TRUE;
}

// Any size the caller asks for, zeroed.
APIRET AllocSharedMem(PPVOID ppb, PCSZ, ULONG cb, ULONG) {
  constexpr APIRET kErrorNotEnoughMemory = 8;
  void* p = std::calloc(cb ? cb : 1, 1);
  if (!p) return kErrorNotEnoughMemory;
  g_blocks.push_back(p);
  *ppb = p;
  return NO_ERROR;
}

APIRET GiveSharedMem(PVOID, PID, ULONG) { return NO_ERROR; }

const PmBackend kX11Backend = {
    "x11",
    Start,
    nullptr,
    Initialize,
    Terminate,
    CreateMsgQueue,
    DestroyMsgQueue,
    X11BeginEnumWindows,
    X11GetNextWindow,
    X11EndEnumWindows,
    X11QueryWindowText,
    X11QueryWindow,
    X11QueryWindowPos,
    X11WindowFromID,
    X11QueryWindowProcess,
    X11SetWindowPos,
    X11SetWindowText,
    X11SetActiveWindow,
    X11SetSysModalWindow,
    X11SetSysValue,
    X11InvalidateRect,
    X11FlashWindow,
    X11PostMsg,
    X11SendMsg,
    X11MessageBox,
    AllocSharedMem,
    GiveSharedMem,
    X11Beep,
};

}  // namespace

const PmBackend* X11Backend() { return &kX11Backend; }
