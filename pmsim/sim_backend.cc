// The simulated PM as a backend: its table of operations, added to the
// program's backends. It claims a run whose PMSIM_DESKTOP names a desktop
// file, and serves as the last resort (the sample desktop) otherwise.
#include <cstdlib>

#include "backend_registry.h"
#include "sim_ops.h"
#include "sim_state.h"

namespace {

PmClaim Claims() {
  const char* desktop = std::getenv("PMSIM_DESKTOP");
  return desktop && *desktop ? PmClaim::kOwnSettings : PmClaim::kLastResort;
}

// The faults of the desktop file, live: a desktop loaded again brings its own.
StagedFaults* Faults() { return &Sim().desk.faults; }

const PmBackend kSimBackend = {
    .name = "sim",
    .Claims = Claims,
    .Prepare = SimHoldDesktop,
    .Faults = Faults,
    .Start = SimStart,
    // Every operation's slot, filled with the function of sim_ops.h.
#define PM_OPERATION(prefix, name, ...) .name = Sim##name,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kSimBackend);

}  // namespace
