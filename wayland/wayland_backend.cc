// The Wayland backend's table: a run on the windows of the compositor at
// WAYLAND_DISPLAY, through sway's IPC where the compositor offers it, else
// through wlr-foreign-toplevel-management. The rule step that picks the
// backend (or X11 through Xwayland) asks the compositor what it offers;
// Start connects by one of the two ways and reads the windows; WinTerminate
// delivers the run's changes and closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "backend.h"
#include "compositor_probe.h"
#include "error_record.h"
#include "sway_ops.h"
#include "sway_session.h"
#include "toplevel_ops.h"
#include "toplevel_session.h"
#include "wayland_errors.h"
#include "window_enumeration.h"

namespace {

// What the rule step learnt of the compositor, for Start.
bool g_probed = false;
CompositorOffer g_offer;
std::string g_probeFault;  // why no compositor answered, when none did
bool g_queueAlive = false;
std::vector<void*> g_blocks;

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
PmBackend g_table;

// Takes path's operations into the table, keeping the table's own name, Start and Terminate.
void Take(const PmBackend& path) {
  g_table = path;
  g_table.name = "wayland";
  g_table.Start = Start;
  g_table.Terminate = Terminate;
}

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
  for (void* p : g_blocks) std::free(p);
  g_blocks.clear();
  g_queueAlive = false;
  return sent ? TRUE : FALSE;
}

HMQ CreateMsgQueue(HAB, LONG) {
  g_queueAlive = true;
  return kMessageQueue;
}

BOOL DestroyMsgQueue(HMQ hmq) {
  if (hmq != kMessageQueue || !g_queueAlive) {
    RecordPmError(kErrOutOfRange, "Parameter out of range");
    return FALSE;
  }
  g_queueAlive = false;
  return TRUE;
}

// Plain memory: no menu owner ever writes into it on Wayland.
APIRET AllocSharedMem(PPVOID ppb, PCSZ, ULONG cb, ULONG) {
  constexpr APIRET kErrorNotEnoughMemory = 8;
  void* p = std::calloc(cb ? cb : 1, 1);
  if (!p) return kErrorNotEnoughMemory;
  g_blocks.push_back(p);
  *ppb = p;
  return NO_ERROR;
}

APIRET GiveSharedMem(PVOID, PID, ULONG) { return NO_ERROR; }

// sway's IPC has no bell.
APIRET Beep(ULONG, ULONG) { return NO_ERROR; }

const PmBackend kSwayPath = {
    "wayland",
    Start,
    nullptr,
    Initialize,
    Terminate,
    CreateMsgQueue,
    DestroyMsgQueue,
    SwayBeginEnumWindows,
    NextInEnumeration,
    EndEnumeration,
    SwayQueryWindowText,
    SwayQueryWindow,
    SwayQueryWindowPos,
    SwayWindowFromID,
    SwayQueryWindowProcess,
    SwaySetWindowPos,
    SwaySetWindowText,
    SwaySetActiveWindow,
    SwaySetSysModalWindow,
    SwaySetSysValue,
    SwayInvalidateRect,
    SwayFlashWindow,
    SwayPostMsg,
    SwaySendMsg,
    SwayMessageBox,
    AllocSharedMem,
    GiveSharedMem,
    Beep,
};

const PmBackend kToplevelPath = {
    "wayland",
    Start,
    nullptr,
    Initialize,
    Terminate,
    CreateMsgQueue,
    DestroyMsgQueue,
    ToplevelBeginEnumWindows,
    NextInEnumeration,
    EndEnumeration,
    ToplevelQueryWindowText,
    ToplevelQueryWindow,
    ToplevelQueryWindowPos,
    ToplevelWindowFromID,
    ToplevelQueryWindowProcess,
    ToplevelSetWindowPos,
    ToplevelSetWindowText,
    ToplevelSetActiveWindow,
    ToplevelSetSysModalWindow,
    SwaySetSysValue,
    ToplevelInvalidateRect,
    ToplevelFlashWindow,
    ToplevelPostMsg,
    SwaySendMsg,
    SwayMessageBox,
    AllocSharedMem,
    GiveSharedMem,
    Beep,
};

}  // namespace

const PmBackend* WaylandBackend() {
  // Before a Start, the table is the sway path's: its name and Start are what the seam looks at.
  if (!g_table.name) Take(kSwayPath);
  return &g_table;
}

const PmBackend* WaylandRuleStep(const PmBackend* x11, ERRORID* id, std::string* message) {
  g_probed = false;
  Probe();
  if (!g_probeFault.empty()) {
    NoCompositor(id, message);
    return nullptr;
  }
  if (!g_offer.swaySocket.empty() || g_offer.foreignToplevel) return WaylandBackend();
  if (x11) {
    // Said where a person reads it; a script's output stays as it is.
    if (isatty(2))
      std::fprintf(stderr, "tembrial: %s; acting on X11 programs through Xwayland, Wayland programs' windows are not seen\n",
                   Lacks().c_str());
    return x11;
  }
  *id = kErrWlNoInterface;
  *message = Lacks();
  return nullptr;
}
