// The session state and the checks shared by the operations.
#include "sim_state.h"

SimState::~SimState() {
  ReleaseDesktopFile(&file);
  ReleaseSharedBlocks(&blocks);
}

void RecordError(ERRORID id, const std::string& message) { RecordPmError(id, message); }

SimWindow* WindowOrError(SimState& s, HWND hwnd) {
  SimWindow* win = FindLiveWindow(s.desk, hwnd);
  if (!win) RecordInvalidWindow();
  return win;
}
