// The control-program calls: shared memory and the speaker. They fail only
// through their own checks (staged faults fire before they are reached); an
// unusable desktop does not touch them.
#include "pm/pm.h"
#include "sim_ops.h"
#include "shared_memory.h"
#include "sim_state.h"

namespace {
constexpr APIRET kErrorInvalidProcId = 303;
constexpr APIRET kErrorInvalidFrequency = 395;
}  // namespace

APIRET SimAllocSharedMem(SimState& s, PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag) {
  // A name is accepted and not kept: nobody in the simulation looks blocks up by name.
  (void)pszName;
  return AllocSharedBlock(&s.blocks, ppb, cb, flag);
}

APIRET SimGiveSharedMem(SimState& s, PVOID pb, PID pid, ULONG /*flag*/) {
  for (const SimWindow& w : s.desk.windows)
    if (!w.destroyed() && s.desk.Pid(w) == pid) return GiveSharedBlock(&s.blocks, pb, pid);
  return kErrorInvalidProcId;
}

APIRET SimBeep(SimState&, ULONG frequency, ULONG /*duration*/) {
  // The speaker takes 37 Hz to 32767 Hz; the simulated one stays silent.
  return frequency < 37 || frequency > 32767 ? kErrorInvalidFrequency : NO_ERROR;
}
