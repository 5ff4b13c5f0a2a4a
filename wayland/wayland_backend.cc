// The Wayland backend's table: a run on the windows of the compositor at
// WAYLAND_DISPLAY, through sway's IPC. The rule step that picks it (or X11
// through Xwayland) asks the compositor what it offers; Start connects to
// sway and reads the tree; WinTerminate sends the run's commands and closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "backend.h"
#include "compositor_probe.h"
#include "error_record.h"
#include "sway_ops.h"
#include "sway_session.h"
#include "wayland_errors.h"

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

// What a compositor without sway's IPC lacks.
std::string Lacks() {
  return std::string(WaylandErrorMessage(kErrWlNoInterface)) + ": the compositor at \"" + g_offer.display +
         "\" has no sway IPC" +
         (g_offer.foreignToplevel ? " (its wlr-foreign-toplevel-management is not served yet)"
                                  : " and no wlr-foreign-toplevel-management");
}

bool Start(ERRORID* id, std::string* message) {
  SwayForgetEnumerations();
  CloseSway();
  Probe();
  bool ok = false;
  if (!g_probeFault.empty()) {
    NoCompositor(id, message);
  } else if (g_offer.swaySocket.empty()) {
    *id = kErrWlNoInterface;
    *message = Lacks();
  } else {
    ok = OpenSway(g_offer.swaySocket, id, message);
  }
  // The next run asks again.
  g_probed = false;
  return ok;
}

HAB Initialize(ULONG) { return kAnchorBlock; }

// Sends the run's commands, then forgets the run.
BOOL Terminate(HAB) {
  bool sent = SendQueuedCommands();
  SwayForgetEnumerations();
  CloseSway();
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

const PmBackend kWaylandBackend = {
    "wayland",
    Start,
    nullptr,
    Initialize,
    Terminate,
    CreateMsgQueue,
    DestroyMsgQueue,
    SwayBeginEnumWindows,
    SwayGetNextWindow,
    SwayEndEnumWindows,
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

}  // namespace

const PmBackend* WaylandBackend() { return &kWaylandBackend; }

const PmBackend* WaylandRuleStep(const PmBackend* x11, ERRORID* id, std::string* message) {
  g_probed = false;
  Probe();
  if (!g_probeFault.empty()) {
    NoCompositor(id, message);
    return nullptr;
  }
  if (!g_offer.swaySocket.empty()) return WaylandBackend();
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
