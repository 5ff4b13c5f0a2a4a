// The control-program calls: shared memory and the speaker. They fail only
// through staged faults (with the fault's rc) or their own checks; an
// unusable desktop does not touch them.
#include "pm/pm.h"
#include "sim_ops.h"
#include "shared_memory.h"
#include "sim_state.h"

namespace {
constexpr APIRET kErrorInvalidProcId = 303;
constexpr APIRET kErrorInvalidFrequency = 395;
}  // namespace

APIRET SimAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag) {
  // A name is accepted and not kept: nobody in the simulation looks blocks up by name.
  (void)pszName;
  APIRET rc = ControlCallFault("DosAllocSharedMem", 0);
  if (rc == 0) rc = AllocSharedBlock(ppb, cb, flag);
  return rc;
}

APIRET SimGiveSharedMem(PVOID pb, PID pid, ULONG /*flag*/) {
  APIRET rc = ControlCallFault("DosGiveSharedMem", pid);
  if (rc == 0) {
    bool ownsWindow = false;
    for (const SimWindow& w : Sim().desk.windows)
      if (!w.destroyed() && Sim().desk.Pid(w) == pid) {
        ownsWindow = true;
        break;
      }
    rc = ownsWindow ? GiveSharedBlock(pb, pid) : kErrorInvalidProcId;
  }
  return rc;
}

APIRET SimBeep(ULONG frequency, ULONG /*duration*/) {
  APIRET rc = ControlCallFault("DosBeep", 0);
  // The speaker takes 37 Hz to 32767 Hz; the simulated one stays silent.
  if (rc == 0 && (frequency < 37 || frequency > 32767)) rc = kErrorInvalidFrequency;
  return rc;
}
