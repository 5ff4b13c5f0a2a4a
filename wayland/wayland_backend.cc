// The Wayland backend's table: a run on the windows of the compositor at
// WAYLAND_DISPLAY, through sway's IPC where the compositor offers it, else
// through wlr-foreign-toplevel-management. The backend claims every run of a
// Wayland session (WAYLAND_DISPLAY set); Start asks the compositor what it
// offers, connects by one of the two ways and reads the windows, or, where
// the compositor offers neither, asks the session bus once which desktop is
// there and hands the run to the KDE backend when KWin offers its
// scripting, else to the GNOME backend when GNOME Shell is there, else to
// the X11 backend (through Xwayland) when DISPLAY is set; WinTerminate
// delivers the run's changes and closes.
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
#include "window_enumeration.h"
#include "wlr_part.h"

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
extern PmBackend g_table;

// The variable's value, or null when it is unset or empty.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Takes one way's table as the one that the seam calls.
void Take(const PmBackend& path) { g_table = path; }

// The wlr-foreign-toplevel path's table: the sway path's, with the
// operations that the libwayland part serves itself.
void TakeToplevelPath(const WlrPart& part) {
  g_table = kSwayPath;
  g_table.BeginEnumWindows = part.BeginEnumWindows;
  g_table.GetNextWindow = part.GetNextWindow;
  g_table.EndEnumWindows = part.EndEnumWindows;
  g_table.QueryWindowText = part.QueryWindowText;
  g_table.QueryWindow = part.QueryWindow;
  g_table.QueryWindowPos = part.QueryWindowPos;
  g_table.WindowFromID = part.WindowFromID;
  g_table.QueryWindowProcess = part.QueryWindowProcess;
  g_table.SetWindowPos = part.SetWindowPos;
  g_table.SetWindowText = part.SetWindowText;
  g_table.SetActiveWindow = part.SetActiveWindow;
  g_table.SetSysModalWindow = part.SetSysModalWindow;
  g_table.InvalidateRect = part.InvalidateRect;
  g_table.FlashWindow = part.FlashWindow;
  g_table.PostMsg = part.PostMsg;
  g_table.Refusals = ToplevelPathRefusals;
}

// What the libwayland part keeps of a run, forgotten, where it was loaded.
void ForgetToplevels() {
  if (const WlrPart* part = LoadedWlrPart()) {
    part->ForgetRun();
    part->Close();
  }
}

// The backend of the desktop that the session bus names, asked once for KWin
// and GNOME Shell (KWin wins): only its module is loaded, and it takes the
// bus that asked; KWin's claim then asks whether its scripting is there (on
// the user's bus, where no bus address is set, which only KWin's claim
// looks for). Null, with the bus closed, when neither serves.
const PmBackend* DesktopBackend() {
  SessionDesktop desktop = AskSessionDesktop();
  if (desktop == SessionDesktop::kNone) return nullptr;
  const PmBackend* backend = FindPmBackend(desktop == SessionDesktop::kGnomeShell ? "gnome" : "kde");
  if (backend && (desktop == SessionDesktop::kGnomeShell ||
                  (backend->Claims && backend->Claims() == PmClaim::kNative)))
    return backend;
  DropHandedSession();
  return nullptr;
}

bool Start(ERRORID* id, std::string* message) {
  SwayForgetRun();
  CloseSway();
  ForgetToplevels();
  Probe();
  bool ok = false;
  if (!g_probeFault.empty()) {
    NoCompositor(id, message);
  } else if (!g_offer.swaySocket.empty()) {
    Take(kSwayPath);
    ok = OpenSway(g_offer.swaySocket, g_offer.swayConnection, g_offer.treeAsked, id, message);
    g_offer.swayConnection = -1;
  } else if (const WlrPart* part = g_offer.foreignToplevel ? LoadedWlrPart() : nullptr) {
    // Only the part's listing of the globals finds the interface: it is loaded.
    TakeToplevelPath(*part);
    ok = part->Open(g_offer.display, id, message);
  } else if (const PmBackend* desktop = Setting("TEMBRIAL_BACKEND") ? nullptr : DesktopBackend()) {
    // KWin's scripting (KDE Plasma) or GNOME Shell on the session bus: that
    // desktop's backend serves the run whole, its end included (the GNOME
    // backend through TEMBRIAL's extension, or through the X11 backend when
    // the shell has none); the next run starts here again. Its table is
    // taken after its start, which may choose another.
    ok = desktop->Start.call(id, message);
    g_table = *desktop;
    g_table.name = "wayland";
    g_table.Start = Start;
  } else if (const PmBackend* x11 =
                 Setting("DISPLAY") && !Setting("TEMBRIAL_BACKEND") ? FindPmBackend("x11") : nullptr) {
    // Said where a person reads it; a script's output stays as it is.
    if (isatty(2))
      std::fprintf(stderr, "tembrial: %s; acting on X11 programs through Xwayland, Wayland programs' windows are not seen\n",
                   Lacks().c_str());
    // The X11 backend serves the run whole, its end included; the next run starts here again.
    g_table = *x11;
    g_table.name = "wayland";
    g_table.Start = Start;
    ok = x11->Start.call(id, message);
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
  const WlrPart* part = LoadedWlrPart();
  bool sent = SendQueuedCommands() && (!part || part->Finish());
  SwayForgetRun();
  CloseSway();
  ForgetToplevels();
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
    .Refusals = SwayKnownRefusals,
    .Start = Start,
    .Initialize = Initialize,
    .Terminate = Terminate,
    .CreateMsgQueue = CreateMsgQueue,
    .DestroyMsgQueue = DestroyMsgQueue,
    .BeginEnumWindows = SwayBeginEnumWindows,
    .GetNextWindow = NextInEnumeration,
    .EndEnumWindows = EndEnumeration,
    .QueryWindowText = SwayQueryWindowText,
    .QueryWindow = SwayQueryWindow,
    .QueryWindowPos = SwayQueryWindowPos,
    .WindowFromID = SwayWindowFromID,
    .QueryWindowProcess = SwayQueryWindowProcess,
    .SetWindowPos = SwaySetWindowPos,
    .SetWindowText = SwaySetWindowText,
    .SetActiveWindow = SwaySetActiveWindow,
    .SetSysModalWindow = SwaySetSysModalWindow,
    .SetSysValue = SwaySetSysValue,
    .InvalidateRect = SwayInvalidateRect,
    .FlashWindow = SwayFlashWindow,
    .PostMsg = SwayPostMsg,
    .SendMsg = SwaySendMsg,
    .MessageBox = SwayMessageBox,
    .AllocSharedMem = AllocSharedMem,
    .GiveSharedMem = GiveSharedMem,
    .Beep = Beep,
};

// The table that the seam calls: the sway path's until a Start takes
// another. It is the one registered.
PmBackend g_table = kSwayPath;

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&g_table);

}  // namespace
