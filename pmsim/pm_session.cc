// Starting and ending the simulated PM: Start loads the desktop (from
// PMSIM_DESKTOP, or the built-in sample) into the run's state; the first
// call that may change it takes the file's lock; Terminate saves a changed
// desktop, and the state's end releases the file and the shared blocks.
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "desktop_load.h"
#include "desktop_save.h"
#include "journal.h"
#include "path_text.h"
#include "pm/pm.h"
#include "sample_desktop.h"
#include "shared_memory.h"
#include "sim_ops.h"
#include "sim_state.h"

PmRun SimStart(ERRORID* id, std::string* message) {
  auto run = std::make_unique<SimState>();
  SimState& s = *run;
  const char* path = std::getenv("PMSIM_DESKTOP");
  // A journal that is the desktop file (also through a link) would append
  // its lines to the desktop: it is closed unwritten.
  const char* journal = std::getenv("PMSIM_JOURNAL");
  if (path && *path && journal && JournalOpen() && JournalIsFile(path)) {
    CloseJournal();
    *message = FileMessage("Journal file ", journal, ": is the desktop file; PMSIM_JOURNAL and PMSIM_DESKTOP must name two files");
    *id = kErrDesktopFile;
    return nullptr;
  }
  bool ok;
  if (!path || !*path) {
    ok = ParseDesktop(SampleDesktopText(), SampleDesktopSize(), "(sample desktop)", &s.desk, message);
  } else {
    s.fromFile = true;
    // Read without the lock: runs that change nothing never wait for each other.
    ok = LoadDesktopFile(path, &s.file, &s.desk, message);
  }
  if (!ok) {
    // Nothing is held and nothing will be saved: the file is left exactly as it was (the state's end releases it).
    *id = kErrDesktopFile;
    return nullptr;
  }
  return run;
}

// Whether the call may change the desktop, so that it needs the file's lock first.
static bool MayChange(const SimState& s, const char* call, bool hasMsg, ULONG msg) {
  static const char* const kChanging[] = {"WinSetWindowPos", "WinSetWindowText", "WinSetActiveWindow",
                                          "WinSetSysModalWindow", "WinSetSysValue", "WinFlashWindow", "WinPostMsg"};
  for (const char* c : kChanging)
    if (std::strcmp(call, c) == 0) return true;
  if (std::strcmp(call, "WinSendMsg") == 0) return hasMsg && msg == MM_DELETEITEM;
  // Ending an enumeration destroys the vanishing windows, if there are any.
  return std::strcmp(call, "WinEndEnumWindows") == 0 && s.desk.anyVanishes;
}

bool SimHoldDesktop(SimState& s, const char* call, bool hasMsg, ULONG msg) {
  if (!s.fromFile || s.file.locked || !MayChange(s, call, hasMsg, msg)) return true;
  bool reread = false;
  std::string text, message;
  if (!LockDesktopFile(&s.file, &reread, &text, &message)) {
    RecordError(kErrDesktopFile, message);
    return false;
  }
  if (!reread) return true;
  // Another run saved the desktop since it was read: its changes are the
  // desktop now, as PM shows a program another process's change between a
  // look and an action. Nothing of this run's is lost: it changed nothing yet.
  SimDesktop fresh;
  if (!ParseDesktop(text.data(), text.size(), s.file.path, &fresh, &message, &text)) {
    s.file.unusable = message;
    RecordError(kErrDesktopFile, message);
    return false;
  }
  // Staged faults count their matches over the whole run.
  if (fresh.faults.size() == s.desk.faults.size())
    for (std::size_t i = 0; i < fresh.faults.size(); ++i)
      if (fresh.faults[i].call == s.desk.faults[i].call) fresh.faults[i].matched = s.desk.faults[i].matched;
  s.desk = std::move(fresh);
  return true;
}

HAB SimInitialize(SimState& s, ULONG flOptions) {
  (void)flOptions;
  // A second start in one session keeps the running one.
  if (s.started) return kAnchorBlock;
  s.started = true;
  return kAnchorBlock;
}

HMQ SimCreateMsgQueue(SimState& s, HAB hab, LONG cmsg) {
  (void)hab;
  (void)cmsg;
  s.queueAlive = true;
  return kMessageQueue;
}

BOOL SimDestroyMsgQueue(SimState& s, HMQ hmq) {
  BOOL ok = FALSE;
  if (hmq == kMessageQueue && s.queueAlive) {
    s.queueAlive = false;
    ok = TRUE;
  } else {
    RecordOutOfRange();
  }
  return ok;
}

BOOL SimTerminate(SimState& s, HAB hab) {
  (void)hab;
  BOOL ok = TRUE;
  if (s.started && s.fromFile && s.changed) {
    std::string text, error;
    if (!RenderDesktop(s.desk, &text, &error) || !ReplaceDesktopFile(&s.file, text, &error)) {
      if (error.rfind("Desktop file", 0) != 0) error = FileMessage("Desktop file ", s.file.path, ": " + error);
      // The program reports the failed end on its own output: the changes are lost.
      RecordError(kErrDesktopFile, error);
      ok = FALSE;
    }
  }
  // The file and the blocks are released when the seam drops the run's state, right after.
  return ok;
}
