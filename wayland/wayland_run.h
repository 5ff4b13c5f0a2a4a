// What every run of the Wayland backend keeps, whichever way it reaches the
// compositor's windows (sway_session.h, toplevel_session.h derive from it):
// its window enumerations, its queue and its shared-memory blocks; and the
// operations that every such run serves alike, for the tables of both ways.
#pragma once

#include <vector>

#include "backend.h"
#include "known_refusals.h"
#include "shared_blocks.h"
#include "window_enumerations.h"

struct WaylandRun : PmRunState {
  ~WaylandRun() override { FreePlainBlocks(&blocks); }

  // The children of each enumeration fixed when it began.
  WindowEnumerations enumerations;
  // Plain memory, since no menu owner ever writes into it on Wayland.
  SharedBlocks blocks;
  bool queueAlive = false;
};

// The anchor block, the queue, the enumerations' next child and end, the
// shared memory and the speaker, with pm.h's meanings.
HAB WaylandInitialize(WaylandRun& run, ULONG flOptions);
HMQ WaylandCreateMsgQueue(WaylandRun& run, HAB hab, LONG cmsg);
BOOL WaylandDestroyMsgQueue(WaylandRun& run, HMQ hmq);
HWND WaylandGetNextWindow(WaylandRun& run, HENUM henum);
BOOL WaylandEndEnumWindows(WaylandRun& run, HENUM henum);
APIRET WaylandAllocSharedMem(WaylandRun& run, PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);
APIRET WaylandGiveSharedMem(WaylandRun& run, PVOID pb, PID pid, ULONG flag);
// Neither way has a bell: the program ignores the result.
APIRET WaylandBeep(WaylandRun& run, ULONG frequency, ULONG duration);
// A Wayland desktop has no system values, and no window answers a sent message.
BOOL WaylandSetSysValue(WaylandRun& run, HWND hwndDesktop, LONG iSysValue, LONG lValue);
MRESULT WaylandSendMsg(WaylandRun& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// What every window of a Wayland desktop refuses, for a capture, appended
// after a way's own: the messages and calls that no window takes, and the
// message box unless xwayland (the compositor's Xwayland shows it).
void EveryWaylandWindowRefusals(std::vector<KnownRefusal>* refusals, bool xwayland);
