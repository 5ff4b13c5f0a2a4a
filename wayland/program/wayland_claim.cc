// The Wayland backend's part of the program itself: its name and its claim,
// made from the environment alone, so that its module (and with it
// libwayland-client) is loaded only for a run that Wayland serves.
#include <cstdlib>

#include "backend_registry.h"

namespace {

// A run of a Wayland session (WAYLAND_DISPLAY set) is this backend's, before
// the X display that runs inside the session (Xwayland).
PmClaim Claims() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return display && *display ? PmClaim::kSession : PmClaim::kNone;
}

[[maybe_unused]] const bool kRegistered = RegisterPmBackendModule("wayland", Claims);

}  // namespace
