// The simulated PM as a backend: its table of operations, added to the
// program's backends. It claims a run whose PMSIM_DESKTOP names a desktop
// file, and serves as the last resort (the sample desktop) otherwise.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "backend_registry.h"
#include "sim_ops.h"
#include "sim_state.h"

namespace {

PmClaim Claims() {
  const char* desktop = std::getenv("PMSIM_DESKTOP");
  return desktop && *desktop ? PmClaim::kOwnSettings : PmClaim::kLastResort;
}

// Tells a user at a terminal that the run serves the sample desktop only
// because nothing chose another, and how to choose; a script that reads the
// output, or whose standard error is a file or a pipe, sees nothing of it.
// The X display is offered where this program can serve one.
void TellSampleDesktop() {
  if (!isatty(2)) return;
  if (HasPmBackend("x11"))
    std::fputs("TEMBRIAL: nothing chose a desktop, so this run uses the built-in sample desktop; set DISPLAY for an X "
               "display, PMSIM_DESKTOP=FILE for a desktop file, or TEMBRIAL_BACKEND=sim to use the sample without this "
               "note\n",
               stderr);
  else
    std::fputs("TEMBRIAL: nothing chose a desktop, so this run uses the built-in sample desktop (this program has no "
               "X11 backend); set PMSIM_DESKTOP=FILE for a desktop file, or TEMBRIAL_BACKEND=sim to use the sample "
               "without this note\n",
               stderr);
}

// The faults of the desktop file, live: a desktop loaded again brings its own.
StagedFaults* Faults(SimState& s) { return &s.desk.faults; }

// Every function of the table takes the simulation's run state.
using Serve = PmServe<SimState>;

const PmBackend kSimBackend = {
    .name = "sim",
    .Claims = Claims,
    .ServesUnchosen = TellSampleDesktop,
    .Prepare = Serve::Op<SimHoldDesktop>,
    .Faults = Serve::Op<Faults>,
    .Start = SimStart,
    // Every operation's slot, filled with the function of sim_ops.h.
#define PM_OPERATION(prefix, name, ...) .name = Serve::Op<Sim##name>,
#include "pm/pm_operations.def"
};

[[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kSimBackend);

}  // namespace
