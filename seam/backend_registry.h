// The backends built into the program. A backend linked into the program adds
// its table when the program loads, from its table's file, so that the seam
// names none of them:
//   [[maybe_unused]] const bool kRegistered = RegisterPmBackend(&kTable);
// A backend built as a module of its own (backend_module.h) adds, from the
// program, only its name and its claim; its module, and the libraries that the
// module needs, are loaded once a run is given to it, and the table file in the
// module adds the table as above.
#pragma once

#include <string>

#include "backend.h"

// Adds a backend's table; returns true (the value only gives the call a place
// to run). The table of a module's backend fills the entry that its name has.
bool RegisterPmBackend(const PmBackend* backend);
// Adds a backend that a module serves: its name, and how it claims a run
// (decided in the program, without its module); returns true.
bool RegisterPmBackendModule(const char* name, PmClaim (*claims)());
// Whether wanted is a backend's name as TEMBRIAL_BACKEND may write it: its
// ASCII letters in either case.
bool SamePmBackendName(const char* name, const char* wanted);
// The name of the i-th backend added (from 0, in the order of the build's
// link), or null past the last. Nothing is loaded.
const char* PmBackendNameAt(int i);
// Whether the program has a backend of that name (in any case). Nothing is loaded.
bool HasPmBackend(const char* name);
// The name of the backend whose claim on a run is the strongest (the first
// added of equals), with its claim; null and kNone when none claims it.
// Nothing is loaded.
const char* ClaimingPmBackend(PmClaim* claim);
// The table of the backend of that name (in any case), its module loaded
// first where it has one; null when the program has no such backend, or when
// its module cannot be loaded (*why, when given, then says why).
const PmBackend* FindPmBackend(const char* name, std::string* why = nullptr);
