// Staged faults: PM calls that are to fail on purpose, so that a script's
// error paths can be tried. A fault names a call and, optionally, the
// window (or, for DosGiveSharedMem, the process) and message it applies to,
// and how often. The simulation's desktop file holds them in its "faults";
// TEMBRIAL_FAULTS names a file of them for a run on any backend
// (ReadFaultsFile). The fault layer (fault_layer.h) makes them fire.
#pragma once

#include <string>
#include <vector>

#include "pm/pm.h"

// A call that is staged to fail.
struct StagedFault {
  std::string call;  // the operation's PM name: "WinSetWindowPos", "DosBeep"
  bool hasHwnd = false;
  ULONG hwnd = 0;  // for DosGiveSharedMem: the process id
  bool hasMsg = false;
  ULONG msg = 0;
  ERRORID error = 0;  // a PM call's error and message
  std::string message;
  APIRET rc = 0;  // a control-program call's return code
  bool hasTimes = false;
  ULONG times = 0;
  ULONG matched = 0;  // matching calls of this run so far
  std::string comment;
};
typedef std::vector<StagedFault> StagedFaults;

// Whether name is one of the operations of pm.h ("WinQueryWindow").
bool IsPmOperationName(const std::string& name);
// Whether name is a control-program call ("Dos..."), which fails with an rc.
bool IsControlProgramName(const std::string& name);

// The first fault of the lists (in order, null entries skipped) that the
// call matches and that has failures left, or null. Every matching fault on
// the way counts the call, so that "times" means the first n matching calls.
StagedFault* MatchStagedFault(StagedFaults* const* lists, std::size_t count, const char* call, ULONG window,
                              bool hasMsg, ULONG msg);

// Reads a faults file: a JSON object whose "faults" array is in the desktop
// file's syntax (and an optional "comment"). False, with *message saying
// where and why, when the file cannot be read or a fault is not well formed.
bool ReadFaultsFile(const char* path, StagedFaults* faults, std::string* message);
