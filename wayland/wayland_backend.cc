// The Wayland backend's table: a run on the windows of the compositor at
// WAYLAND_DISPLAY, through sway's IPC where the compositor offers it, else
// through wlr-foreign-toplevel-management. The backend claims every run of a
// Wayland session (WAYLAND_DISPLAY set); Start asks the compositor what it
// offers, connects by one of the two ways and reads the windows, or, where
// the compositor offers neither, asks the session bus once which desktop is
// there and hands the run to the KDE backend when KWin offers its
// scripting, else to the GNOME backend when GNOME Shell is there, else to
// the X11 backend (through Xwayland) when DISPLAY is set, whose state and
// table then serve the run; WinTerminate delivers the run's changes.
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
#include "session_desktop.h"
#include "wayland_errors.h"
#include "wayland_refusals.h"
#include "wayland_run.h"
#include "wlr_part.h"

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

// The variable's value, or null when it is unset or empty.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The backend of the desktop that the session bus names, asked once for KWin
// and GNOME Shell (KWin wins): only its module is loaded. The bus that
// asked (*session) is left for GNOME's start, or goes to KWin's claim, which
// asks on it whether KWin's scripting is there (on the user's bus, where no
// bus address is set, which only KWin's claim looks for) and keeps the
// connection for its start. Null, with the bus closed, when neither serves.
const PmBackend* DesktopBackend(HandedSession* session) {
  SessionDesktop desktop = AskSessionDesktop(session);
  if (desktop == SessionDesktop::kNone) return nullptr;
  const PmBackend* backend = FindPmBackend(desktop == SessionDesktop::kGnomeShell ? "gnome" : "kde");
  if (backend && desktop == SessionDesktop::kGnomeShell) return backend;
  if (backend && backend->Claims &&
      HandSessionTo(session, [&] { return backend->Claims(); }) == PmClaim::kNative)
    return backend;
  DropSession(session);
  return nullptr;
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
    // The probe's connection is the run's from now on.
    auto run = std::make_unique<SwayRun>();
    if (!OpenSway(*run, offer.swaySocket, offer.swayConnection, offer.treeAsked, id, message)) return nullptr;
    return run;
  }
  // Only the part's listing of the globals finds the interface: it is loaded, and its state names its table.
  if (const WlrPart* part = offer.foreignToplevel ? LoadedWlrPart() : nullptr) return part->Open(offer.display, id, message);
  if (!Setting("TEMBRIAL_BACKEND")) {
    // KWin's scripting (KDE Plasma) or GNOME Shell on the session bus: that
    // desktop's backend serves the run whole, its end included (the GNOME
    // backend through TEMBRIAL's extension, or through the X11 backend when
    // the shell has none, whose state then names that table); the next run
    // starts here again. The bus that asked is handed over to its start.
    HandedSession session;
    if (const PmBackend* desktop = DesktopBackend(&session)) {
      PmRun run = HandSessionTo(&session, [&] { return desktop->Start.call(id, message); });
      if (run && !run->table) run->table = desktop;
      return run;
    }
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

// Delivers the run's changes (closing the link to Xwayland after them);
// the rest goes with the run's state.
BOOL SwayTerminate(SwayRun& run, HAB) {
  bool sent = SendQueuedCommands(run);
  CloseSway(run);
  return sent ? TRUE : FALSE;
}

// Every function of the table takes the sway run (those that every Wayland run serves alike, a part of it).
using Serve = PmServe<SwayRun>;

// The table registered, which serves the sway runs; the toplevel path's is
// the libwayland part's (wlr_part.h). Its claim on a run is the program's
// (program/wayland_claim.cc), which decides it without loading this module.
const PmBackend kSwayPath = {
    .name = "wayland",
    .Refusals = Serve::Op<SwayKnownRefusals>,
    .Start = Start,
    .Initialize = Serve::Op<WaylandInitialize>,
    .Terminate = Serve::Op<SwayTerminate>,
    .CreateMsgQueue = Serve::Op<WaylandCreateMsgQueue>,
    .DestroyMsgQueue = Serve::Op<WaylandDestroyMsgQueue>,
    .BeginEnumWindows = Serve::Op<SwayBeginEnumWindows>,
    .GetNextWindow = Serve::Op<WaylandGetNextWindow>,
    .EndEnumWindows = Serve::Op<WaylandEndEnumWindows>,
    .QueryWindowText = Serve::Op<SwayQueryWindowText>,
    .QueryWindow = Serve::Op<SwayQueryWindow>,
    .QueryWindowPos = Serve::Op<SwayQueryWindowPos>,
    .WindowFromID = Serve::Op<SwayWindowFromID>,
    .QueryWindowProcess = Serve::Op<SwayQueryWindowProcess>,
    .SetWindowPos = Serve::Op<SwaySetWindowPos>,
    .SetWindowText = Serve::Op<SwaySetWindowText>,
    .SetActiveWindow = Serve::Op<SwaySetActiveWindow>,
    .SetSysModalWindow = Serve::Op<SwaySetSysModalWindow>,
    .SetSysValue = Serve::Op<WaylandSetSysValue>,
    .InvalidateRect = Serve::Op<SwayInvalidateRect>,
    .FlashWindow = Serve::Op<SwayFlashWindow>,
    .PostMsg = Serve::Op<SwayPostMsg>,
    .SendMsg = Serve::Op<WaylandSendMsg>,
    .MessageBox = Serve::Op<SwayMessageBox>,
    .AllocSharedMem = Serve::Op<WaylandAllocSharedMem>,
    .GiveSharedMem = Serve::Op<WaylandGiveSharedMem>,
    .Beep = Serve::Op<WaylandBeep>,
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kSwayPath);

}  // namespace
