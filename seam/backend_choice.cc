// The choice of backend for a run.
#include "backend_choice.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "error_record.h"
#include "path_text.h"

namespace {

// Every backend of this program, in the order that the messages list them.
const PmBackend* const* BuiltInBackends() {
  static const PmBackend* const all[] = {
      SimBackend(),
#ifdef TEMBRIAL_HAVE_X11
      X11Backend(),
#endif
#ifdef TEMBRIAL_HAVE_KDE
      KdeBackend(),
#endif
#ifdef TEMBRIAL_HAVE_WIN32
      Win32Backend(),
#endif
      nullptr,
  };
  return all;
}

// The variable's value, or null when it is unset or empty (both mean "not chosen").
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The native backend of this build, or null when it has none to offer now.
const PmBackend* NativeBackend() {
#ifdef TEMBRIAL_HAVE_WIN32
  return Win32Backend();
#else
#ifdef TEMBRIAL_HAVE_KDE
  // A Wayland session whose compositor is KWin: its scripting sees every window, Xwayland's too.
  if (Setting("WAYLAND_DISPLAY") && KdeOffersScripting()) return KdeBackend();
#endif
#if defined(TEMBRIAL_HAVE_X11)
  const char* display = std::getenv("DISPLAY");
  return display && *display ? X11Backend() : nullptr;
#else
  return nullptr;
#endif
#endif
}

// A backend's name as TEMBRIAL_BACKEND may write it: its ASCII letters in either case.
bool SameName(const char* name, const char* wanted) {
  for (; *name && *wanted; ++name, ++wanted) {
    char w = *wanted >= 'A' && *wanted <= 'Z' ? (char)(*wanted - 'A' + 'a') : *wanted;
    if (w != *name) return false;
  }
  return *name == *wanted;
}

// Tells a user at a terminal that the run serves the sample desktop only
// because nothing chose another, and how to choose; a script that reads the
// output, or whose standard error is a file or a pipe, sees nothing of it.
void TellSampleDesktop() {
  if (!isatty(2)) return;
#ifdef TEMBRIAL_HAVE_X11
  std::fputs("TEMBRIAL: nothing chose a desktop, so this run uses the built-in sample desktop; set DISPLAY for an X "
             "display, PMSIM_DESKTOP=FILE for a desktop file, or TEMBRIAL_BACKEND=sim to use the sample without this "
             "note\n",
             stderr);
#else
  std::fputs("TEMBRIAL: nothing chose a desktop, so this run uses the built-in sample desktop (this program has no "
             "X11 backend); set PMSIM_DESKTOP=FILE for a desktop file, or TEMBRIAL_BACKEND=sim to use the sample "
             "without this note\n",
             stderr);
#endif
}

}  // namespace

const PmBackend* ChooseBackend(ERRORID* id, std::string* message) {
  if (Setting("PMSIM_DESKTOP")) return SimBackend();
  if (const char* wanted = Setting("TEMBRIAL_BACKEND")) {
    for (const PmBackend* const* b = BuiltInBackends(); *b; ++b)
      if (SameName((*b)->name, wanted)) return *b;
    // The same words in every build, so that a script's message does not depend on the build.
    bool known = SameName("x11", wanted) || SameName("kde", wanted) || SameName("win32", wanted);
    *id = kErrNoBackend;
    // A long value gives up room first, so that the reason is always read whole.
    *message = FileMessage("TEMBRIAL_BACKEND=", wanted,
                           known ? ": that backend is not built into this program"
                                 : ": no such backend (sim, x11, kde or win32)");
    return nullptr;
  }
  if (const PmBackend* native = NativeBackend()) return native;
  TellSampleDesktop();
  return SimBackend();
}
