// Starting and ending the simulated PM: WinInitialize loads the desktop (from
// PMSIM_DESKTOP under its lock, or the built-in sample) and opens the
// journal; WinTerminate saves a changed desktop and releases everything, so
// that a process may start the simulation again.
#include <cstdio>
#include <cstdlib>

#include "desktop_load.h"
#include "desktop_save.h"
#include "journal.h"
#include "pm/pm.h"
#include "sample_desktop.h"
#include "shared_memory.h"
#include "sim_state.h"

namespace {

// Puts the session into the unusable state: empty desktop, every PM call fails.
void Break(const std::string& message) {
  SimState& s = Sim();
  s.broken = true;
  s.brokenId = kErrDesktopFile;
  s.brokenMessage = message;
  s.desk = SimDesktop();
  ReleaseDesktopFile(&s.file);
  s.fromFile = false;
  RecordError(kErrDesktopFile, message);
}

// Loads the desktop that PMSIM_DESKTOP names, or the sample desktop.
void LoadDesktop() {
  SimState& s = Sim();
  const char* path = std::getenv("PMSIM_DESKTOP");
  std::string text, error;
  if (!path || !*path) {
    if (!ParseDesktop(SampleDesktopText(), SampleDesktopSize(), "(sample desktop)", &s.desk, &error)) Break(error);
    return;
  }
  s.fromFile = true;
  if (!OpenLockedDesktop(path, &s.file, &text, &error) ||
      !ParseDesktop(text.data(), text.size(), path, &s.desk, &error, &text))
    Break(error);
}

}  // namespace

HAB WinInitialize(ULONG flOptions) {
  SimState& s = Sim();
  if (s.started) {
    // A second start in one session keeps the running one.
    Journal([&] { return Format("WinInitialize(%lu) = %s", (unsigned long)flOptions, JHex(kAnchorBlock).c_str()); });
    return kAnchorBlock;
  }
  s = SimState();
  s.started = true;
  std::string error;
  const char* journal = std::getenv("PMSIM_JOURNAL");
  if (journal && *journal && !OpenJournal(journal, &error)) Break(error);
  else LoadDesktop();
  HAB hab = kAnchorBlock;
  if (!s.broken && PmCallFails("WinInitialize", 0)) hab = 0;
  Journal([&] { return Format("WinInitialize(%lu) = %s", (unsigned long)flOptions, JHex(hab).c_str()); });
  return hab;
}

HMQ WinCreateMsgQueue(HAB hab, LONG cmsg) {
  // A failing call still hands out the queue: only the error record tells.
  PmCallFails("WinCreateMsgQueue", 0);
  Sim().queueAlive = true;
  Journal([&] { return Format("WinCreateMsgQueue(%s, %ld) = %s", JHex(hab).c_str(), (long)cmsg, JHex(kMessageQueue).c_str()); });
  return kMessageQueue;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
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
  Journal([&] { return Format("WinDestroyMsgQueue(%s) = %lu", JHex(hmq).c_str(), (unsigned long)ok); });
  return ok;
}

BOOL WinTerminate(HAB hab) {
  SimState& s = Sim();
  BOOL ok = PmCallFails("WinTerminate", 0) ? FALSE : TRUE;
  // A staged WinTerminate failure still ends the session and keeps its changes.
  if (s.started && s.fromFile && !s.broken && s.changed) {
    std::string text, error;
    if (!RenderDesktop(s.desk, &text, &error) || !ReplaceDesktopFile(&s.file, text, &error)) {
      if (error.rfind("Desktop file", 0) != 0) error = "Desktop file \"" + s.file.path + "\": " + error;
      RecordError(kErrDesktopFile, error);
      // The platform, not the program, tells the user that the changes are lost.
      std::fprintf(stderr, "pmsim: the desktop was not saved: %s\n", error.c_str());
      ok = FALSE;
    }
  }
  ReleaseDesktopFile(&s.file);
  ReleaseSharedBlocks();
  Journal([&] { return Format("WinTerminate(%s) = %lu", JHex(hab).c_str(), (unsigned long)ok); });
  CloseJournal();
  // The last error survives the session, so that a caller can still ask for it.
  bool hasError = s.hasError;
  ERRORID id = s.errorId;
  std::string message = s.errorMessage;
  s = SimState();
  s.hasError = hasError;
  s.errorId = id;
  s.errorMessage = message;
  return ok;
}
