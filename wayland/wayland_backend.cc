// The Wayland backend's table: a run on the windows of the compositor at
// WAYLAND_DISPLAY, through sway's IPC where the compositor offers it, else
// through wlr-foreign-toplevel-management. The backend claims every run of a
// Wayland session (WAYLAND_DISPLAY set); Start asks the compositor what it
// offers, connects by one of the two ways and reads the windows, or, where
// the compositor offers neither, hands the run to the KDE backend when KWin
// offers its scripting, else to the X11 backend (through Xwayland) when
// DISPLAY is set; WinTerminate delivers the run's changes and
// closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "backend.h"
#include "backend_registry.h"
#include "compositor_probe.h"
#include "error_record.h"
#include "shared_blocks.h"
#include "stateless_backend.h"
#include "sway_ops.h"
#include "sway_session.h"
#include "toplevel_ops.h"
#include "toplevel_session.h"
#include "wayland_errors.h"
#include "window_enumeration.h"

namespace {

// What the probe learnt of the compositor, for Start.
bool g_probed = false;
CompositorOffer g_offer;
std::string g_probeFault;  // why no compositor answered, when none did
bool g_queueAlive = false;
// The shared-memory blocks of the run: plain memory, since no menu owner ever writes into it on Wayland.
SharedBlocks g_blocks;

// Asks the compositor once per run.
void Probe() {
  if (g_probed) return;
  g_probed = true;
  g_probeFault.clear();
  if (!ProbeCompositor(&g_offer, &g_probeFault) && g_probeFault.empty()) g_probeFault = "it does not answer";
}

// The start error of a display that does not answer.
void NoCompositor(ERRORID* id, std::string* message) {
  *id = kErrWlNoDisplay;
  *message = std::string(WaylandErrorMessage(kErrWlNoDisplay)) + " \"" + g_offer.display + "\": " + g_probeFault;
}

// What a compositor with neither interface lacks.
std::string Lacks() {
  return std::string(WaylandErrorMessage(kErrWlNoInterface)) + ": the compositor at \"" + g_offer.display +
         "\" has no sway IPC and no wlr-foreign-toplevel-management";
}

bool Start(ERRORID* id, std::string* message);
BOOL Terminate(HAB hab);

// The two ways of serving the run; Start copies the one it takes into the
// backend's table (below), so that the seam calls it straight.
extern const PmBackend kSwayPath;
extern const PmBackend kToplevelPath;
extern PmBackend g_table;

// The variable's value, or null when it is unset or empty.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Takes one way's table as the one that the seam calls.
void Take(const PmBackend& path) { g_table = path; }

bool Start(ERRORID* id, std::string* message) {
  SwayForgetRun();
  ToplevelForgetRun();
  CloseSway();
  CloseToplevels();
  Probe();
  bool ok = false;
  if (!g_probeFault.empty()) {
    NoCompositor(id, message);
  } else if (!g_offer.swaySocket.empty()) {
    Take(kSwayPath);
    ok = OpenSway(g_offer.swaySocket, id, message);
  } else if (g_offer.foreignToplevel) {
    Take(kToplevelPath);
    ok = OpenToplevels(g_offer.display, id, message);
  } else if (const PmBackend* kde = FindPmBackend("kde");
             kde && kde->Claims && !Setting("TEMBRIAL_BACKEND") && kde->Claims() == PmClaim::kNative) {
    // KWin offers neither, but its scripting (KDE Plasma): the KDE backend
    // serves the run whole, its end included; the next run starts here again.
    g_table = *kde;
    g_table.name = "wayland";
    g_table.Start = PmStatelessStart<Start>;
    ok = kde->Start.call(id, message) != nullptr;
  } else if (const PmBackend* x11 =
                 Setting("DISPLAY") && !Setting("TEMBRIAL_BACKEND") ? FindPmBackend("x11") : nullptr) {
    // Said where a person reads it; a script's output stays as it is.
    if (isatty(2))
      std::fprintf(stderr, "tembrial: %s; acting on X11 programs through Xwayland, Wayland programs' windows are not seen\n",
                   Lacks().c_str());
    // The X11 backend serves the run whole, its end included; the next run starts here again.
    g_table = *x11;
    g_table.name = "wayland";
    g_table.Start = PmStatelessStart<Start>;
    ok = x11->Start.call(id, message) != nullptr;
  } else {
    *id = kErrWlNoInterface;
    *message = Lacks();
  }
  // The next run asks again.
  g_probed = false;
  return ok;
}

HAB Initialize(ULONG) { return kAnchorBlock; }

// Delivers the run's changes, then forgets the run.
BOOL Terminate(HAB) {
  bool sent = SendQueuedCommands() && FinishToplevels();
  SwayForgetRun();
  ToplevelForgetRun();
  CloseSway();
  CloseToplevels();
  FreePlainBlocks(&g_blocks);
  g_queueAlive = false;
  return sent ? TRUE : FALSE;
}

HMQ CreateMsgQueue(HAB, LONG) {
  g_queueAlive = true;
  return kMessageQueue;
}

BOOL DestroyMsgQueue(HMQ hmq) {
  if (hmq != kMessageQueue || !g_queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  g_queueAlive = false;
  return TRUE;
}

APIRET AllocSharedMem(PPVOID ppb, PCSZ, ULONG cb, ULONG flag) { return AllocPlainBlock(&g_blocks, ppb, cb, flag); }

APIRET GiveSharedMem(PVOID, PID, ULONG) { return NO_ERROR; }

// sway's IPC has no bell.
APIRET Beep(ULONG, ULONG) { return NO_ERROR; }

// Its claim on a run is the program's (program/wayland_claim.cc), which decides it without loading this module.
const PmBackend kSwayPath = {
    .name = "wayland",
    .Start = PmStatelessStart<Start>,
    .Initialize = PmStateless<Initialize>,
    .Terminate = PmStateless<Terminate>,
    .CreateMsgQueue = PmStateless<CreateMsgQueue>,
    .DestroyMsgQueue = PmStateless<DestroyMsgQueue>,
    .BeginEnumWindows = PmStateless<SwayBeginEnumWindows>,
    .GetNextWindow = PmStateless<NextInEnumeration>,
    .EndEnumWindows = PmStateless<EndEnumeration>,
    .QueryWindowText = PmStateless<SwayQueryWindowText>,
    .QueryWindow = PmStateless<SwayQueryWindow>,
    .QueryWindowPos = PmStateless<SwayQueryWindowPos>,
    .WindowFromID = PmStateless<SwayWindowFromID>,
    .QueryWindowProcess = PmStateless<SwayQueryWindowProcess>,
    .SetWindowPos = PmStateless<SwaySetWindowPos>,
    .SetWindowText = PmStateless<SwaySetWindowText>,
    .SetActiveWindow = PmStateless<SwaySetActiveWindow>,
    .SetSysModalWindow = PmStateless<SwaySetSysModalWindow>,
    .SetSysValue = PmStateless<SwaySetSysValue>,
    .InvalidateRect = PmStateless<SwayInvalidateRect>,
    .FlashWindow = PmStateless<SwayFlashWindow>,
    .PostMsg = PmStateless<SwayPostMsg>,
    .SendMsg = PmStateless<SwaySendMsg>,
    .MessageBox = PmStateless<SwayMessageBox>,
    .AllocSharedMem = PmStateless<AllocSharedMem>,
    .GiveSharedMem = PmStateless<GiveSharedMem>,
    .Beep = PmStateless<Beep>,
};

const PmBackend kToplevelPath = {
    .name = "wayland",
    .Start = PmStatelessStart<Start>,
    .Initialize = PmStateless<Initialize>,
    .Terminate = PmStateless<Terminate>,
    .CreateMsgQueue = PmStateless<CreateMsgQueue>,
    .DestroyMsgQueue = PmStateless<DestroyMsgQueue>,
    .BeginEnumWindows = PmStateless<ToplevelBeginEnumWindows>,
    .GetNextWindow = PmStateless<NextInEnumeration>,
    .EndEnumWindows = PmStateless<EndEnumeration>,
    .QueryWindowText = PmStateless<ToplevelQueryWindowText>,
    .QueryWindow = PmStateless<ToplevelQueryWindow>,
    .QueryWindowPos = PmStateless<ToplevelQueryWindowPos>,
    .WindowFromID = PmStateless<ToplevelWindowFromID>,
    .QueryWindowProcess = PmStateless<ToplevelQueryWindowProcess>,
    .SetWindowPos = PmStateless<ToplevelSetWindowPos>,
    .SetWindowText = PmStateless<ToplevelSetWindowText>,
    .SetActiveWindow = PmStateless<ToplevelSetActiveWindow>,
    .SetSysModalWindow = PmStateless<ToplevelSetSysModalWindow>,
    .SetSysValue = PmStateless<SwaySetSysValue>,
    .InvalidateRect = PmStateless<ToplevelInvalidateRect>,
    .FlashWindow = PmStateless<ToplevelFlashWindow>,
    .PostMsg = PmStateless<ToplevelPostMsg>,
    .SendMsg = PmStateless<SwaySendMsg>,
    .MessageBox = PmStateless<SwayMessageBox>,
    .AllocSharedMem = PmStateless<AllocSharedMem>,
    .GiveSharedMem = PmStateless<GiveSharedMem>,
    .Beep = PmStateless<Beep>,
};

// The table that the seam calls: the sway path's until a Start takes
// another. It is the one registered.
PmBackend g_table = kSwayPath;

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&g_table);

}  // namespace
