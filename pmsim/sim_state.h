// The state of one simulated PM session, from its Start to WinTerminate:
// the desktop (with the faults that its file stages, which the seam's fault
// layer fires), the open enumerations and the shared blocks; and the checks
// that the operations make.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "backend.h"
#include "desktop_file.h"
#include "desktop_model.h"
#include "error_record.h"
#include "pm/pm.h"
#include "shared_memory.h"

// The errors that the simulation raises itself (invalid window, enumeration,
// out of range, desktop file) are the shared ones of error_record.h.

// One enumeration: the children of parent as they were when it began.
struct SimEnum {
  HENUM henum = 0;
  HWND parent = 0;
  std::vector<HWND> snapshot;
  std::size_t next = 0;
};

// The run's state, made by SimStart and handed to every operation; its end
// releases the desktop file and the shared blocks, whichever way the run ends.
struct SimState : PmRunState {
  SimState() = default;
  SimState(const SimState&) = delete;
  SimState& operator=(const SimState&) = delete;
  ~SimState() override;

  bool started = false;
  SimDesktop desk;
  bool fromFile = false;  // false: the sample desktop, never saved
  DesktopFile file;
  bool changed = false;  // the run changed the desktop: save it at WinTerminate
  bool queueAlive = false;
  std::vector<SimEnum> enums;
  ULONG enumsBegun = 0;
  SimBlocks blocks;
};

// Replaces the last error (the one record of error_record.h).
void RecordError(ERRORID id, const std::string& message);

// Takes the desktop file's lock before the run's first call that may change
// the desktop, loading the file again if another run saved it meanwhile;
// false (with the error recorded) when the call must fail because of that.
// The seam asks it before every PM call (the table's Prepare).
bool SimHoldDesktop(SimState& s, const char* call, bool hasMsg, ULONG msg);

// The live window hwnd, or nullptr with the invalid-window error recorded.
SimWindow* WindowOrError(SimState& s, HWND hwnd);

// Marks the desktop changed when the window's flag differs from on, then sets it.
inline void ChangeFlag(SimState& s, SimWindow* win, SimWindow::Flag flag, bool on) {
  if (win->Has(flag) != on) {
    win->Set(flag, on);
    s.changed = true;
  }
}

// Marks the desktop changed when *field differs from value, then sets it.
template <typename T, typename U>
void Change(SimState& s, T* field, const U& value) {
  if (!(*field == value)) {
    *field = value;
    s.changed = true;
  }
}
