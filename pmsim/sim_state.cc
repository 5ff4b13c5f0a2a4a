// The session state and the checks shared by the operations.
#include "sim_state.h"

SimState& Sim() {
  static SimState state;
  return state;
}

void RecordError(ERRORID id, const std::string& message) { RecordPmError(id, message); }

SimWindow* WindowOrError(HWND hwnd) {
  SimWindow* win = FindLiveWindow(Sim().desk, hwnd);
  if (!win) RecordInvalidWindow();
  return win;
}
