// tembrial-capture [FILE]: writes the desktop of the running PM backend as a
// desktop file, so that a command can be rehearsed on a copy of the desktop
// (PMSIM_DESKTOP=FILE) before it touches a real window.
//
// Exit codes: 0 the desktop was written; 1 it could not be written (nothing
// half-written is left); 2 the command line is wrong; 200 PM could not start
// or the desktop could not be captured whole. Messages go to standard
// error; standard output carries the desktop file and nothing else.
#include <cstdio>
#include <cstring>
#include <string>

#include "capture_output.h"
#include "desktop_capture.h"
#include "desktop_save.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoDesktop = 200;

const char kUsage[] =
    "usage: tembrial-capture [FILE]\n"
    "Writes the desktop that tembrial would act on as a desktop file: to FILE,\n"
    "replaced whole, or to standard output when FILE is absent or \"-\".\n";

int UsageError(const char* what, const char* argument) {
  std::fprintf(stderr, "tembrial-capture: %s: %s\n%s", what, argument, kUsage);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const char* target = nullptr;  // none: standard output
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) { options = false; continue; }
    if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      std::fputs(kUsage, stdout);
      return kExitWritten;
    }
    if (options && arg[0] == '-' && arg[1] != '\0') return UsageError("unknown option", arg);
    if (target) return UsageError("more than one FILE", arg);
    target = arg;
  }
  if (target && std::strcmp(target, "-") == 0) target = nullptr;

  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  std::string why;
  if (TakePmError(hab, &why)) {
    std::fprintf(stderr, "tembrial-capture: PM cannot start: %s\n", why.c_str());
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return kExitNoDesktop;
  }
  SimDesktop desk;
  CaptureReport report;
  bool captured = CaptureDesktop(hab, &desk, &report, &why);
  // PM ends before the file is written: a simulated desktop holds its file
  // locked until then, and the capture may be written over that very file.
  // An end that fails (a connection to the display that was lost) cannot
  // vouch for what was read: nothing is written then.
  WinDestroyMsgQueue(hmq);
  if (!WinTerminate(hab) && captured) {
    if (!TakePmError(hab, &why)) why = "PM did not end cleanly, and gave no reason";
    captured = false;
  }
  if (!captured) {
    std::fprintf(stderr, "tembrial-capture: cannot capture the desktop: %s\n", why.c_str());
    return kExitNoDesktop;
  }
  for (const std::string& warning : report.warnings)
    std::fprintf(stderr, "tembrial-capture: warning: %s\n", warning.c_str());

  desk.comment = "Captured by tembrial-capture.";
  std::string text;
  if (!RenderDesktop(desk, &text, &why)) {
    std::fprintf(stderr, "tembrial-capture: the desktop cannot be written as a desktop file: %s\n", why.c_str());
    return kExitNotWritten;
  }
  bool written = target ? WriteDesktopFile(target, text, &why) : WriteStandardOutput(text, &why);
  if (!written) {
    std::fprintf(stderr, "tembrial-capture: %s\n", why.c_str());
    return kExitNotWritten;
  }
  return kExitWritten;
}
