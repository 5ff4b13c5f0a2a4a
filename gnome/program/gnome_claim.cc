// The GNOME backend's part of the program itself: its name, and no claim of
// its own: a GNOME session is a Wayland session, and the Wayland backend's
// start hands it over (after KWin's scripting) when org.gnome.Shell is on
// the session bus. TEMBRIAL_BACKEND=gnome names it.
#include "backend_registry.h"

namespace {

PmClaim Claims() { return PmClaim::kNone; }

[[maybe_unused]] const bool kRegistered = RegisterPmBackendModule("gnome", Claims);

}  // namespace
