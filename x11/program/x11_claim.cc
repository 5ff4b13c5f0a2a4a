// The X11 backend's part of the program itself: its name and its claim, made
// from the environment alone, so that its module (and with it xcb) is loaded
// only for a run that X11 serves.
#include <cstdlib>

#include "backend_registry.h"

namespace {

// A run that names no backend is X11's when DISPLAY names a display.
PmClaim Claims() {
  const char* display = std::getenv("DISPLAY");
  return display && *display ? PmClaim::kNative : PmClaim::kNone;
}

[[maybe_unused]] const bool kRegistered = RegisterPmBackendModule("x11", Claims);

}  // namespace
