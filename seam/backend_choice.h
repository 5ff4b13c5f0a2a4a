// Which backend serves a run: the rule that WinInitialize applies.
#pragma once

#include <string>

#include "backend.h"

// The backend that the environment asks for, first match wins (a variable
// set empty counts as unset): the backend whose own settings claim the run
// (the simulation when PMSIM_DESKTOP names a desktop file); TEMBRIAL_BACKEND,
// the backend of that name in any case; the session's backend (Wayland when
// WAYLAND_DISPLAY is set) when it is built in; the native backend (X11 when
// DISPLAY is set, Win32 on Windows) when it is built in; else the backend of last
// resort (the simulation with its sample desktop), which may tell the user
// that nothing chose it. Only the chosen backend is loaded, where a module
// serves it. Null, with the error's id and message, when TEMBRIAL_BACKEND
// names no backend of this program, or when the chosen backend's module
// cannot be loaded.
const PmBackend* ChooseBackend(ERRORID* id, std::string* message);

// The backend that fails every PM call with the given error: it serves a run
// whose backend could not start, so that the program ends through its own
// paths. Its state for the run, which holds the error, goes to *run.
const PmBackend* UnusableBackend(ERRORID id, const std::string& message, PmRun* run);
