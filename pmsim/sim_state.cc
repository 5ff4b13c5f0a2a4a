// The session state and the checks shared by every operation.
#include "sim_state.h"

SimState& Sim() {
  static SimState state;
  return state;
}

void RecordError(ERRORID id, const std::string& message) { RecordPmError(id, message); }

// Finds the first fault for this call whose window and message match and
// that has failures left; counts the match.
static SimFault* MatchFault(const char* call, ULONG window, bool hasMsg, ULONG msg) {
  for (SimFault& f : Sim().desk.faults) {
    if (f.call != call) continue;
    if (f.hasHwnd && f.hwnd != window) continue;
    if (f.hasMsg && (!hasMsg || f.msg != msg)) continue;
    // Every matching call counts, so "times" means the first n matching calls of the run.
    ++f.matched;
    if (f.hasTimes && f.matched > f.times) continue;
    return &f;
  }
  return nullptr;
}

bool PmCallFails(const char* call, ULONG window, bool hasMsg, ULONG msg) {
  // Before the faults are matched: a desktop loaded again brings its own.
  if (!SimHoldDesktop(call, hasMsg, msg)) return true;
  if (SimFault* f = MatchFault(call, window, hasMsg, msg)) {
    RecordError(f->error, f->message);
    return true;
  }
  return false;
}

APIRET ControlCallFault(const char* call, ULONG window) {
  SimFault* f = MatchFault(call, window, false, 0);
  return f ? f->rc : 0;
}

SimWindow* WindowOrError(HWND hwnd) {
  SimWindow* win = FindLiveWindow(Sim().desk, hwnd);
  if (!win) RecordInvalidWindow();
  return win;
}
