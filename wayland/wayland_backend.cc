// The Wayland backend's table: a run on the windows of the compositor at
// WAYLAND_DISPLAY, through sway's IPC where the compositor offers it, else
// through wlr-foreign-toplevel-management. The backend claims every run of a
// Wayland session (WAYLAND_DISPLAY set); Start asks the compositor what it
// offers, connects by one of the two ways and reads the windows, or, where
// the compositor offers neither, hands the run to the KDE backend when KWin
// offers its scripting, else to the X11 backend (through Xwayland) when
// DISPLAY is set, whose state and table then serve the run; WinTerminate
// delivers the run's changes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "backend.h"
#include "backend_registry.h"
#include "compositor_probe.h"
#include "error_record.h"
#include "shared_blocks.h"
#include "sway_ops.h"
#include "sway_session.h"
#include "toplevel_ops.h"
#include "toplevel_session.h"
#include "wayland_errors.h"
#include "wayland_run.h"

namespace {

// The start error of a display that does not answer.
void NoCompositor(const CompositorOffer& offer, const std::string& fault, ERRORID* id, std::string* message) {
  *id = kErrWlNoDisplay;
  *message = std::string(WaylandErrorMessage(kErrWlNoDisplay)) + " \"" + offer.display + "\": " + fault;
}

// What a compositor with neither interface lacks.
std::string Lacks(const CompositorOffer& offer) {
  return std::string(WaylandErrorMessage(kErrWlNoInterface)) + ": the compositor at \"" + offer.display +
         "\" has no sway IPC and no wlr-foreign-toplevel-management";
}

// The way through wlr-foreign-toplevel-management, whose table serves the
// runs that take it (Start names it in their state).
extern const PmBackend kToplevelPath;

// The variable's value, or null when it is unset or empty.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Asks the compositor what it offers, and starts the run on the way that
// it offers: the state of a sway run, of a toplevel run (with its table),
// or of a KDE or X11 run (with that backend's table).
PmRun Start(ERRORID* id, std::string* message) {
  CompositorOffer offer;
  std::string fault;
  if (!ProbeCompositor(&offer, &fault) && fault.empty()) fault = "it does not answer";
  if (!fault.empty()) {
    NoCompositor(offer, fault, id, message);
    return nullptr;
  }
  if (!offer.swaySocket.empty()) {
    auto run = std::make_unique<SwayRun>();
    if (!OpenSway(*run, offer.swaySocket, id, message)) return nullptr;
    return run;
  }
  if (offer.foreignToplevel) {
    auto run = std::make_unique<ToplevelRun>();
    if (!OpenToplevels(*run, offer.display, id, message)) return nullptr;
    run->table = &kToplevelPath;
    return run;
  }
  if (const PmBackend* kde = FindPmBackend("kde");
      kde && kde->Claims && !Setting("TEMBRIAL_BACKEND") && kde->Claims() == PmClaim::kNative) {
    // KWin offers neither, but its scripting (KDE Plasma): the KDE backend
    // serves the run whole, its end included; the next run starts here again.
    PmRun run = kde->Start.call(id, message);
    if (run && !run->table) run->table = kde;
    return run;
  }
  if (const PmBackend* x11 = Setting("DISPLAY") && !Setting("TEMBRIAL_BACKEND") ? FindPmBackend("x11") : nullptr) {
    // Said where a person reads it; a script's output stays as it is.
    if (isatty(2))
      std::fprintf(stderr, "tembrial: %s; acting on X11 programs through Xwayland, Wayland programs' windows are not seen\n",
                   Lacks(offer).c_str());
    // The X11 backend serves the run whole, its end included; the next run starts here again.
    PmRun run = x11->Start.call(id, message);
    if (run && !run->table) run->table = x11;
    return run;
  }
  *id = kErrWlNoInterface;
  *message = Lacks(offer);
  return nullptr;
}

HAB Initialize(WaylandRun&, ULONG) { return kAnchorBlock; }

// Delivers the run's changes (closing the link to Xwayland after them);
// the rest goes with the run's state.
BOOL SwayTerminate(SwayRun& run, HAB) {
  bool sent = SendQueuedCommands(run);
  CloseSway(run);
  return sent ? TRUE : FALSE;
}

BOOL ToplevelTerminate(ToplevelRun& run, HAB) { return FinishToplevels(run) ? TRUE : FALSE; }

HMQ CreateMsgQueue(WaylandRun& run, HAB, LONG) {
  run.queueAlive = true;
  return kMessageQueue;
}

BOOL DestroyMsgQueue(WaylandRun& run, HMQ hmq) {
  if (hmq != kMessageQueue || !run.queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  run.queueAlive = false;
  return TRUE;
}

HWND GetNextWindow(WaylandRun& run, HENUM henum) { return run.enumerations.Next(henum); }
BOOL EndEnumWindows(WaylandRun& run, HENUM henum) { return run.enumerations.End(henum); }

APIRET AllocSharedMem(WaylandRun& run, PPVOID ppb, PCSZ, ULONG cb, ULONG flag) {
  return AllocPlainBlock(&run.blocks, ppb, cb, flag);
}

APIRET GiveSharedMem(WaylandRun&, PVOID, PID, ULONG) { return NO_ERROR; }

// sway's IPC has no bell.
APIRET Beep(WaylandRun&, ULONG, ULONG) { return NO_ERROR; }

// Each way's table takes its own run; the operations that both serve alike take the run of either.
using SwayServe = PmServe<SwayRun>;
using ToplevelServe = PmServe<ToplevelRun>;

// The table registered, which serves the sway runs; its claim on a run is
// the program's (program/wayland_claim.cc), which decides it without
// loading this module.
const PmBackend kSwayPath = {
    .name = "wayland",
    .Start = Start,
    .Initialize = SwayServe::Op<Initialize>,
    .Terminate = SwayServe::Op<SwayTerminate>,
    .CreateMsgQueue = SwayServe::Op<CreateMsgQueue>,
    .DestroyMsgQueue = SwayServe::Op<DestroyMsgQueue>,
    .BeginEnumWindows = SwayServe::Op<SwayBeginEnumWindows>,
    .GetNextWindow = SwayServe::Op<GetNextWindow>,
    .EndEnumWindows = SwayServe::Op<EndEnumWindows>,
    .QueryWindowText = SwayServe::Op<SwayQueryWindowText>,
    .QueryWindow = SwayServe::Op<SwayQueryWindow>,
    .QueryWindowPos = SwayServe::Op<SwayQueryWindowPos>,
    .WindowFromID = SwayServe::Op<SwayWindowFromID>,
    .QueryWindowProcess = SwayServe::Op<SwayQueryWindowProcess>,
    .SetWindowPos = SwayServe::Op<SwaySetWindowPos>,
    .SetWindowText = SwayServe::Op<SwaySetWindowText>,
    .SetActiveWindow = SwayServe::Op<SwaySetActiveWindow>,
    .SetSysModalWindow = SwayServe::Op<SwaySetSysModalWindow>,
    .SetSysValue = SwayServe::Op<SwaySetSysValue>,
    .InvalidateRect = SwayServe::Op<SwayInvalidateRect>,
    .FlashWindow = SwayServe::Op<SwayFlashWindow>,
    .PostMsg = SwayServe::Op<SwayPostMsg>,
    .SendMsg = SwayServe::Op<SwaySendMsg>,
    .MessageBox = SwayServe::Op<SwayMessageBox>,
    .AllocSharedMem = SwayServe::Op<AllocSharedMem>,
    .GiveSharedMem = SwayServe::Op<GiveSharedMem>,
    .Beep = SwayServe::Op<Beep>,
};

const PmBackend kToplevelPath = {
    .name = "wayland",
    .Start = Start,
    .Initialize = ToplevelServe::Op<Initialize>,
    .Terminate = ToplevelServe::Op<ToplevelTerminate>,
    .CreateMsgQueue = ToplevelServe::Op<CreateMsgQueue>,
    .DestroyMsgQueue = ToplevelServe::Op<DestroyMsgQueue>,
    .BeginEnumWindows = ToplevelServe::Op<ToplevelBeginEnumWindows>,
    .GetNextWindow = ToplevelServe::Op<GetNextWindow>,
    .EndEnumWindows = ToplevelServe::Op<EndEnumWindows>,
    .QueryWindowText = ToplevelServe::Op<ToplevelQueryWindowText>,
    .QueryWindow = ToplevelServe::Op<ToplevelQueryWindow>,
    .QueryWindowPos = ToplevelServe::Op<ToplevelQueryWindowPos>,
    .WindowFromID = ToplevelServe::Op<ToplevelWindowFromID>,
    .QueryWindowProcess = ToplevelServe::Op<ToplevelQueryWindowProcess>,
    .SetWindowPos = ToplevelServe::Op<ToplevelSetWindowPos>,
    .SetWindowText = ToplevelServe::Op<ToplevelSetWindowText>,
    .SetActiveWindow = ToplevelServe::Op<ToplevelSetActiveWindow>,
    .SetSysModalWindow = ToplevelServe::Op<ToplevelSetSysModalWindow>,
    .SetSysValue = ToplevelServe::Op<SwaySetSysValue>,
    .InvalidateRect = ToplevelServe::Op<ToplevelInvalidateRect>,
    .FlashWindow = ToplevelServe::Op<ToplevelFlashWindow>,
    .PostMsg = ToplevelServe::Op<ToplevelPostMsg>,
    .SendMsg = ToplevelServe::Op<SwaySendMsg>,
    .MessageBox = ToplevelServe::Op<ToplevelMessageBox>,
    .AllocSharedMem = ToplevelServe::Op<AllocSharedMem>,
    .GiveSharedMem = ToplevelServe::Op<GiveSharedMem>,
    .Beep = ToplevelServe::Op<Beep>,
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kSwayPath);

}  // namespace
