// Starting and ending the simulated PM: Start loads the desktop (from
// PMSIM_DESKTOP under its lock, or the built-in sample); Terminate saves a
// changed desktop and releases everything, so that a process may start the
// simulation again.
#include <cstdlib>

#include "backend.h"
#include "desktop_load.h"
#include "desktop_save.h"
#include "pm/pm.h"
#include "sample_desktop.h"
#include "shared_memory.h"
#include "sim_ops.h"
#include "sim_state.h"

bool SimStart(ERRORID* id, std::string* message) {
  SimState& s = Sim();
  s = SimState();
  const char* path = std::getenv("PMSIM_DESKTOP");
  std::string text;
  bool ok;
  if (!path || !*path) {
    ok = ParseDesktop(SampleDesktopText(), SampleDesktopSize(), "(sample desktop)", &s.desk, message);
  } else {
    s.fromFile = true;
    ok = OpenLockedDesktop(path, &s.file, &text, message) &&
         ParseDesktop(text.data(), text.size(), path, &s.desk, message, &text);
  }
  if (!ok) {
    // Nothing is held and nothing will be saved: the file is left exactly as it was.
    ReleaseDesktopFile(&s.file);
    s = SimState();
    *id = kErrDesktopFile;
    return false;
  }
  return true;
}

HAB SimInitialize(ULONG flOptions) {
  (void)flOptions;
  SimState& s = Sim();
  // A second start in one session keeps the running one.
  if (s.started) return kAnchorBlock;
  s.started = true;
  return PmCallFails("WinInitialize", 0) ? 0 : kAnchorBlock;
}

HMQ SimCreateMsgQueue(HAB hab, LONG cmsg) {
  (void)hab;
  (void)cmsg;
  // A failing call still hands out the queue: only the error record tells.
  PmCallFails("WinCreateMsgQueue", 0);
  Sim().queueAlive = true;
  return kMessageQueue;
}

BOOL SimDestroyMsgQueue(HMQ hmq) {
  SimState& s = Sim();
  BOOL ok = FALSE;
  if (!PmCallFails("WinDestroyMsgQueue", 0)) {
    if (hmq == kMessageQueue && s.queueAlive) {
      s.queueAlive = false;
      ok = TRUE;
    } else {
      RecordError(kErrOutOfRange, "Parameter out of range");
    }
  }
  return ok;
}

BOOL SimTerminate(HAB hab) {
  (void)hab;
  SimState& s = Sim();
  BOOL ok = PmCallFails("WinTerminate", 0) ? FALSE : TRUE;
  // A staged WinTerminate failure still ends the session and keeps its changes.
  if (s.started && s.fromFile && s.changed) {
    std::string text, error;
    if (!RenderDesktop(s.desk, &text, &error) || !ReplaceDesktopFile(&s.file, text, &error)) {
      if (error.rfind("Desktop file", 0) != 0) error = "Desktop file \"" + s.file.path + "\": " + error;
      // The program reports the failed end on its own output: the changes are lost.
      RecordError(kErrDesktopFile, error);
      ok = FALSE;
    }
  }
  ReleaseDesktopFile(&s.file);
  ReleaseSharedBlocks();
  s = SimState();
  return ok;
}
