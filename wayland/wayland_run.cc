// The operations that every Wayland run serves alike.
#include "wayland_run.h"

#include "error_record.h"
#include "wayland_errors.h"

HAB WaylandInitialize(WaylandRun&, ULONG) { return kAnchorBlock; }

// The handle is a constant and queueAlive is the only state, so a second create returns the same
// queue and a single destroy ends it.
HMQ WaylandCreateMsgQueue(WaylandRun& run, HAB, LONG) {
  run.queueAlive = true;
  return kMessageQueue;
}

BOOL WaylandDestroyMsgQueue(WaylandRun& run, HMQ hmq) {
  // A foreign handle and a second destroy both end here with an out-of-range error.
  if (hmq != kMessageQueue || !run.queueAlive) {
    RecordOutOfRange();
    return FALSE;
  }
  run.queueAlive = false;
  return TRUE;
}

HWND WaylandGetNextWindow(WaylandRun& run, HENUM henum) { return run.enumerations.Next(henum); }

BOOL WaylandEndEnumWindows(WaylandRun& run, HENUM henum) { return run.enumerations.End(henum); }

// The name is ignored. The block is entered in run.blocks, which the run's destructor frees.
APIRET WaylandAllocSharedMem(WaylandRun& run, PPVOID ppb, PCSZ, ULONG cb, ULONG flag) {
  return AllocPlainBlock(&run.blocks, ppb, cb, flag);
}

// Reports success without looking at the block or the process.
APIRET WaylandGiveSharedMem(WaylandRun&, PVOID, PID, ULONG) { return NO_ERROR; }

APIRET WaylandBeep(WaylandRun&, ULONG, ULONG) { return NO_ERROR; }

BOOL WaylandSetSysValue(WaylandRun&, HWND, LONG, LONG) {
  RecordWaylandError(kErrWlNoSysValues);
  return FALSE;
}

MRESULT WaylandSendMsg(WaylandRun&, HWND, ULONG, MPARAM, MPARAM) {
  RecordWaylandError(kErrWlNoMessages);
  return 0;
}

namespace {

KnownRefusal Refusal(const char* call, HWND hwnd, ERRORID error) {
  return RefusedCall(call, hwnd, error, WaylandErrorMessage(error));
}

// A message that passes: it is no refusal, but keeps a later refusal of every window from it.
KnownRefusal MessagePasses(HWND hwnd, bool hasMsg, ULONG msg) { return PassedMessage(hwnd, hasMsg, msg); }

}  // namespace

void EveryWaylandWindowRefusals(std::vector<KnownRefusal>* refusals, bool xwayland) {
  // These passes must stand before the WinPostMsg refusal below, since a pass spares its message
  // only from later refusals. SwayKnownRefusals calls this function last for the same reason: its
  // own WM_CLOSE refusal of an X11 window comes before the WM_CLOSE pass and so still holds.
  for (ULONG msg : {(ULONG)WM_CLOSE, (ULONG)WM_SAVEAPPLICATION, (ULONG)WM_QUIT})
    refusals->push_back(MessagePasses(0, true, msg));
  // The handle 0 makes the entry count for every window.
  refusals->push_back(Refusal("WinPostMsg", 0, kErrWlNoMessages));
  refusals->push_back(Refusal("WinSendMsg", 0, kErrWlNoMessages));
  refusals->push_back(Refusal("WinSetSysValue", 0, kErrWlNoSysValues));
  refusals->push_back(Refusal("WinWindowFromID", 0, kErrWlNoWindowIds));
  if (!xwayland) refusals->push_back(Refusal("WinMessageBox", 0, kErrWlNoMessageBox));
}
