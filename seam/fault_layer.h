// The fault layer: a backend table that serves a run through another one,
// failing the calls that a staged fault matches (staged_faults.h), the way
// PM fails them: the call records the fault's error and returns its failure
// value (a control-program call returns the fault's rc) without reaching the
// backend. The faults are the backend's own (the simulation's desktop file)
// and those of the file that TEMBRIAL_FAULTS names, so that a script's error
// paths can be tried on a real desktop without breaking anything.
#pragma once

#include "backend.h"
#include "staged_faults.h"

// Reads the faults file that TEMBRIAL_FAULTS names (none when it is unset or
// empty) into *faults; false with the error's id and message when it cannot be used.
bool ReadEnvironmentFaults(StagedFaults* faults, ERRORID* id, std::string* message);

// The layer over inner for one run, with faults staged on top of inner's own:
// the layer's table, and in *run its state, which owns inner's state.
const PmBackend* StageFaults(const PmBackend* inner, PmRun innerRun, StagedFaults faults, PmRun* run);
// The backend under the layer, whose state is run (made by StageFaults), and
// in *innerRun that backend's state, for what its table holds beyond the operations.
const PmBackend* StagedBackend(PmRunState& run, PmRunState** innerRun);

// Whether a call that the seam serves itself (WinGetErrorInfo,
// WinFreeErrorInfo) is staged to fail now in the run of the layer's state
// run (null: no run, nothing is staged); its error is then recorded.
bool SeamCallFails(PmRunState* run, const char* call);
