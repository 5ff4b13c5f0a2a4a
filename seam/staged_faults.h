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
  // WinSetWindowPos: only calls whose fl has any of these flags;
  // WinFlashWindow: 1, only calls that start flashing (0: any call).
  ULONG fl = 0;
  // WinWindowFromID: only calls for this id.
  bool hasId = false;
  ULONG id = 0;
  // The call is served, not failed: a call that matches this fault first
  // is spared by the later faults that name more calls ("passes": true).
  bool passes = false;
  ERRORID error = 0;  // a PM call's error and message
  std::string message;
  APIRET rc = 0;  // a control-program call's return code
  bool hasTimes = false;
  ULONG times = 0;
  ULONG matched = 0;  // matching calls of this run so far
  std::string comment;
};
typedef std::vector<StagedFault> StagedFaults;

// What a fault may match of a call besides its window: the message of
// WinPostMsg and WinSendMsg, the flags of WinSetWindowPos (1 for a
// WinFlashWindow that starts flashing), the id of WinWindowFromID.
struct StagedCall {
  bool hasMsg = false;
  ULONG msg = 0;
  ULONG fl = 0;
  bool hasId = false;
  ULONG id = 0;
};

// Whether name is one of the operations of pm.h ("WinQueryWindow").
bool IsPmOperationName(const std::string& name);
// Whether name is a control-program call ("Dos..."), which fails with an rc.
bool IsControlProgramName(const std::string& name);

// The first fault of the lists (in order, null entries skipped) that the
// call matches and that has failures left, or null. Every matching fault on
// the way counts the call, so that "times" means the first n matching calls.
StagedFault* MatchStagedFault(StagedFaults* const* lists, std::size_t count, const char* call, ULONG window,
                              const StagedCall& detail);

// Reads a faults file: a JSON object whose "faults" array is in the desktop
// file's syntax (and an optional "comment"). False, with *message saying
// where and why, when the file cannot be read or a fault is not well formed.
bool ReadFaultsFile(const char* path, StagedFaults* faults, std::string* message);
