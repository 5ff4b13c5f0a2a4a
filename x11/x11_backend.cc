// The X11 backend's table, added to the program's backends: a run on the
// windows of the display that DISPLAY names. Start connects and asks the
// first questions; WinTerminate collects what is left and closes the
// connection, so that a process can run again.
#include <cstdlib>

#include "backend_registry.h"
#include "error_record.h"
#include "shared_blocks.h"
#include "stateless_backend.h"
#include "x11_connection.h"
#include "x11_desktop.h"
#include "x11_ops.h"

namespace {

// The shared-memory blocks of the run: plain memory, since on X11 no menu
// owner ever writes into it.
SharedBlocks g_blocks;
bool g_queueAlive = false;

}  // namespace

// Connects to the display and sends the first two batches of questions.
bool X11Start(ERRORID* id, std::string* message) {
  // A new run in the same process starts from nothing.
  ForgetDesktop();
  X11ForgetEnumerations();
  CloseDisplay();
  if (!OpenDisplay(id, message)) return false;
  AskDesktop();
  return true;
}

HAB X11Initialize(ULONG) { return kAnchorBlock; }

// Forgets the run's windows and closes the connection; FALSE, with the
// lost-connection error, when the connection was lost during the run.
BOOL X11Terminate(HAB) {
  TidyOurLists();
  X11ForgetEnumerations();
  ForgetDesktop();
  bool whole = CloseDisplay();
  FreePlainBlocks(&g_blocks);
  g_queueAlive = false;
  return whole ? TRUE : FALSE;
}

// The one queue of the run; X11 needs none of its own.
HMQ X11CreateMsgQueue(HAB, LONG) {
  g_queueAlive = true;
  return kMessageQueue;
}

// Ends the queue; a second end, or another handle, is out of range.
BOOL X11DestroyMsgQueue(HMQ hmq) {
  if (hmq != kMessageQueue || !g_queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  g_queueAlive = false;
  return TRUE;
}

// Any size the caller asks for, zeroed.
APIRET X11AllocSharedMem(PPVOID ppb, PCSZ, ULONG cb, ULONG flag) { return AllocPlainBlock(&g_blocks, ppb, cb, flag); }

APIRET X11GiveSharedMem(PVOID, PID, ULONG) { return NO_ERROR; }

namespace {

// Its claim on a run is the program's (program/x11_claim.cc), which decides it without loading this module.
const PmBackend kX11Backend = {
    .name = "x11",
    .Refusals = PmStateless<X11KnownRefusals>,
    .Start = PmStatelessStart<X11Start>,
    // Every operation's slot, filled with the function of x11_ops.h.
#define PM_OPERATION(prefix, name, ...) .name = PmStateless<X11##name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kX11Backend);

}  // namespace
