// Capturing the desktop that the running PM backend serves into the
// desktop file's model, through the PM operations alone, so that the model can
// be written as a desktop file and a command rehearsed on it.
#pragma once

#include <string>
#include <vector>

#include "desktop_model.h"
#include "pm/pm.h"

// What a capture found besides the windows.
struct CaptureReport {
  // What was left out although it was there: one line each (the children
  // of windows nested deeper than a desktop file may nest; the place and
  // size of windows whose backend tells none, as it tells none for the desktop).
  std::vector<std::string> warnings;
  // Windows that were gone by the time they were examined (not an error).
  int vanished = 0;
};

// Fills desk (which must be empty) with every window that the enumeration
// returns from HWND_DESKTOP down, with its real handle, text, owner, frame
// owner, position, size, states, process, children and (where the backend
// keeps them) window id; the desktop's size as
// the system values 20 and 21 when the backend reports it; the active
// window; and, as staged faults, the calls that the backend would refuse on
// those windows or on any window (known_refusals.h). A window that has gone by the time it is read is left out, with
// its children. False, with *error set, when the desktop's own enumeration
// cannot begin or a window cannot be read for any other reason.
bool CaptureDesktop(HAB hab, SimDesktop* desk, CaptureReport* report, std::string* error);

// Takes the last PM error (clearing it): its id and message; false when none is recorded.
bool TakeRawPmError(HAB hab, ERRORID* id, std::string* message);
// Takes the last PM error (clearing it) as "message (error 0x........)";
// false when none is recorded.
bool TakePmError(HAB hab, std::string* text, ERRORID* id = nullptr);
