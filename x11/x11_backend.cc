// The X11 backend's table, added to the program's backends: a run on the
// windows of the display that DISPLAY names. Start connects and asks the
// first questions into the run's state (x11_run.h); WinTerminate collects
// what is left and closes the connection.
#include <cstdlib>

#include "backend_registry.h"
#include "error_record.h"
#include "shared_blocks.h"
#include "x11_connection.h"
#include "x11_run.h"
#include "x11_ops.h"

// Connects to the display and sends the first two batches of questions.
PmRun X11Start(ERRORID* id, std::string* message) {
  auto run = std::make_unique<X11Run>();
  if (!OpenDisplay(run->display, id, message)) return nullptr;
  AskDesktop(*run);
  return run;
}

HAB X11Initialize(X11Run&, ULONG) { return kAnchorBlock; }

// Tidies our lists, ends the run's menu reads and closes the connection;
// FALSE, with the lost-connection error, when the connection was lost
// during the run. The windows' facts go with the run's state.
BOOL X11Terminate(X11Run& run, HAB) {
  TidyOurLists(run);
  run.menus.reset();
  bool whole = CloseDisplay(run.display);
  return whole ? TRUE : FALSE;
}

// The one queue of the run; X11 needs none of its own.
HMQ X11CreateMsgQueue(X11Run& run, HAB, LONG) {
  run.queueAlive = true;
  return kMessageQueue;
}

// Ends the queue; a second end, or another handle, is out of range.
BOOL X11DestroyMsgQueue(X11Run& run, HMQ hmq) {
  if (hmq != kMessageQueue || !run.queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  run.queueAlive = false;
  return TRUE;
}

// Any size the caller asks for, zeroed.
APIRET X11AllocSharedMem(X11Run& run, PPVOID ppb, PCSZ, ULONG cb, ULONG flag) {
  return AllocPlainBlock(&run.blocks, ppb, cb, flag);
}

APIRET X11GiveSharedMem(X11Run&, PVOID, PID, ULONG) { return NO_ERROR; }

namespace {

// Every function of the table takes the X11 run.
using Serve = PmServe<X11Run>;

// Its claim on a run is the program's (program/x11_claim.cc), which decides it without loading this module.
const PmBackend kX11Backend = {
    .name = "x11",
    .Refusals = Serve::Op<X11KnownRefusals>,
    .Start = X11Start,
    // Every operation's slot, filled with the function of x11_ops.h.
#define PM_OPERATION(prefix, name, ...) .name = Serve::Op<X11##name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kX11Backend);

}  // namespace
