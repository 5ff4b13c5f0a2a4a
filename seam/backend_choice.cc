// The choice of backend for a run.
#include "backend_choice.h"

#include <cstdlib>
#include <cstring>

#include "error_record.h"

namespace {

// Every backend of this program, in the order that the messages list them.
const PmBackend* const* BuiltInBackends() {
  static const PmBackend* const all[] = {
      SimBackend(),
#ifdef TEMBRIAL_HAVE_X11
      X11Backend(),
#endif
#ifdef TEMBRIAL_HAVE_WAYLAND
      WaylandBackend(),
#endif
#ifdef TEMBRIAL_HAVE_WIN32
      Win32Backend(),
#endif
      nullptr,
  };
  return all;
}

// The native backend of this build, or null when it has none to offer now.
const PmBackend* NativeBackend() {
#ifdef TEMBRIAL_HAVE_WIN32
  return Win32Backend();
#elif defined(TEMBRIAL_HAVE_X11)
  const char* display = std::getenv("DISPLAY");
  return display && *display ? X11Backend() : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace

const PmBackend* ChooseBackend(ERRORID* id, std::string* message) {
  const char* desktop = std::getenv("PMSIM_DESKTOP");
  if (desktop && *desktop) return SimBackend();
  if (const char* wanted = std::getenv("TEMBRIAL_BACKEND")) {
    for (const PmBackend* const* b = BuiltInBackends(); *b; ++b)
      if (std::strcmp((*b)->name, wanted) == 0) return *b;
    // The same words in every build, so that a script's message does not depend on the build.
    bool known = std::strcmp(wanted, "x11") == 0 || std::strcmp(wanted, "win32") == 0 || std::strcmp(wanted, "wayland") == 0;
    *id = kErrNoBackend;
    *message = "TEMBRIAL_BACKEND=\"" + std::string(wanted) + "\": " +
               (known ? "that backend is not built into this program" : "no such backend (sim, x11 or win32)");
    return nullptr;
  }
#ifdef TEMBRIAL_HAVE_WAYLAND
  // A Wayland session: its compositor, or X11 through Xwayland when it offers nothing.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) return WaylandRuleStep(NativeBackend(), id, message);
#endif
  if (const PmBackend* native = NativeBackend()) return native;
  return SimBackend();
}
