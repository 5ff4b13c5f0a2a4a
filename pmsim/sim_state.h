// The state of one simulated PM session, from WinInitialize to WinTerminate:
// the desktop, the last error, open enumerations, and the staged faults; and
// the checks that every operation makes first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "desktop_file.h"
#include "pm/pm.h"
#include "sim_model.h"

// Errors that the simulation raises itself.
constexpr ERRORID kErrInvalidWindow = 0x1001;  // "Invalid window handle"
constexpr ERRORID kErrInvalidEnum = 0x1002;    // "Invalid enumeration handle"
constexpr ERRORID kErrOutOfRange = 0x1003;     // "Parameter out of range"
constexpr ERRORID kErrDesktopFile = 0x1F01;    // a desktop or journal file that cannot be used

constexpr HAB kAnchorBlock = 0x00010001;
constexpr HMQ kMessageQueue = 0x00020001;

// One enumeration: the children of parent as they were when it began.
struct SimEnum {
  HENUM henum = 0;
  HWND parent = 0;
  std::vector<HWND> snapshot;
  std::size_t next = 0;
};

struct SimState {
  bool started = false;
  bool broken = false;  // the desktop or journal could not be used: every PM call fails
  ERRORID brokenId = 0;
  std::string brokenMessage;
  SimDesktop desk;
  bool fromFile = false;  // false: the sample desktop, never saved
  DesktopFile file;
  bool changed = false;  // the run changed the desktop: save it at WinTerminate
  bool hasError = false;
  ERRORID errorId = 0;
  std::string errorMessage;
  bool queueAlive = false;
  std::vector<SimEnum> enums;
  ULONG enumsBegun = 0;
};

// The session of this process.
SimState& Sim();

// Replaces the last error.
void RecordError(ERRORID id, const std::string& message);

// The first check of a PM call: true (with the error recorded) when the call
// must fail because the desktop is unusable or a staged fault matches.
// window is the call's window argument (0 when it has none).
bool PmCallFails(const char* call, ULONG window, bool hasMsg = false, ULONG msg = 0);

// The first check of a control-program call: the rc of a matching staged fault, or 0.
APIRET ControlCallFault(const char* call, ULONG window);

// The live window hwnd, or nullptr with the invalid-window error recorded.
SimWindow* WindowOrError(HWND hwnd);

// Marks the desktop changed when *field differs from value, then sets it.
template <typename T, typename U>
void Change(T* field, const U& value) {
  if (!(*field == value)) {
    *field = value;
    Sim().changed = true;
  }
}
