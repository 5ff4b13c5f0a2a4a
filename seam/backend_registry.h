// The backends built into the program. Each adds itself when the program
// loads, from its table's file, so that the seam names none of them:
//   [[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kTable);
// The build links every object of a backend's library (tembrial_backends).
#pragma once

#include "backend.h"

// Adds a backend; returns true (the value only gives the call a place to run).
bool RegisterPmBackend(const PmBackend* backend);
// Whether wanted is a backend's name as TEMBRIAL_BACKEND may write it: its
// ASCII letters in either case.
bool SamePmBackendName(const char* name, const char* wanted);
// The backend of that name (in any case), or null.
const PmBackend* FindPmBackend(const char* name);
// The i-th backend added (from 0, in the order of the build's link), or null past the last.
const PmBackend* PmBackendAt(int i);
// The backend whose claim on a run is the strongest (the first added of
// equals), with its claim; null and kNone when no backend claims it.
const PmBackend* ClaimingPmBackend(PmClaim* claim);
