// The window enumerations of a run as a backend that snapshots children
// books them: a handle for each one begun, the children it was begun with,
// and how far WinGetNextWindow has come. Which children an enumeration has is
// the backend's own; the handles and the invalid-handle error are the same
// for every such backend.
#pragma once

#include <cstddef>
#include <vector>

#include "pm/pm.h"

// One enumeration: the children at its start and the next one to hand out.
struct WindowEnumeration {
  bool open = false;
  bool growing = false;  // the backend appends children found after the start (X11's desktop)
  std::vector<HWND> windows;
  std::size_t next = 0;
};

// The enumerations of one run.
class WindowEnumerations {
 public:
  // Whether the handle of an ended enumeration is given to a later one.
  enum class Handles { kReuseEnded, kNeverAgain };
  explicit WindowEnumerations(Handles handles = Handles::kReuseEnded) : handles_(handles) {}
  // Opens an enumeration of windows; its handle.
  HENUM Begin(std::vector<HWND> windows, bool growing = false);
  // The open enumeration behind henum; null, with the invalid-enumeration error recorded, for none.
  WindowEnumeration* Find(HENUM henum);
  // The next child, 0 after the last; 0 with the error recorded for a handle that names none.
  HWND Next(HENUM henum);
  // Ends the enumeration; FALSE with the error recorded for a handle that names none.
  BOOL End(HENUM henum);
  // Forgets every enumeration.
  void Clear() { slots_.clear(); }

 private:
  Handles handles_;
  std::vector<WindowEnumeration> slots_;
};
