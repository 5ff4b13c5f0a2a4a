// The session state and the checks shared by every operation.
#include "sim_state.h"

SimState& Sim() {
  static SimState state;
  return state;
}

void RecordError(ERRORID id, const std::string& message) { RecordPmError(id, message); }

// Finds the first fault for this call whose window and message match and
// that has failures left; counts the match.
static SimFault* MatchFault(const char* call, ULONG window, const SimCallDetail& d) {
  for (SimFault& f : Sim().desk.faults) {
    if (f.call != call) continue;
    if (f.hasHwnd && f.hwnd != window) continue;
    if (f.hasMsg && (!d.hasMsg || f.msg != d.msg)) continue;
    if (f.fl != 0 && (d.fl & f.fl) == 0) continue;
    if (f.hasId && (!d.hasId || f.id != d.id)) continue;
    // Every matching call counts, so "times" means the first n matching calls of the run.
    ++f.matched;
    if (f.hasTimes && f.matched > f.times) continue;
    return &f;
  }
  return nullptr;
}

bool PmCallFails(const char* call, ULONG window, bool hasMsg, ULONG msg) {
  SimCallDetail detail;
  detail.hasMsg = hasMsg;
  detail.msg = msg;
  return PmCallFails(call, window, detail);
}

bool PmCallFails(const char* call, ULONG window, const SimCallDetail& detail) {
  // Before the faults are matched: a desktop loaded again brings its own.
  if (!SimHoldDesktop(call, detail.hasMsg, detail.msg)) return true;
  if (SimFault* f = MatchFault(call, window, detail)) {
    RecordError(f->error, f->message);
    return true;
  }
  return false;
}

APIRET ControlCallFault(const char* call, ULONG window) {
  SimFault* f = MatchFault(call, window, SimCallDetail());
  return f ? f->rc : 0;
}

SimWindow* WindowOrError(HWND hwnd) {
  SimWindow* win = FindLiveWindow(Sim().desk, hwnd);
  if (!win) RecordInvalidWindow();
  return win;
}
