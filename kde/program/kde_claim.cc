// The KDE backend's part of the program itself: its name, and its claim in
// two steps, so that a run outside a Wayland session loads nothing of it: the
// environment first (WAYLAND_DISPLAY set, no backend named), and only then
// the module, whose own claim asks KWin whether its scripting is there
// (only in a build without the Wayland backend, which hands KWin sessions over).
#include <cstdlib>

#include "backend_registry.h"

namespace {

PmClaim Claims() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* named = std::getenv("TEMBRIAL_BACKEND");
  if (!wayland || !*wayland || (named && *named)) return PmClaim::kNone;
  // Where the Wayland backend is built, its claim on the session outranks
  // this one and its start hands a KWin session over: asking KWin here would
  // only load this module and the bus library for nothing.
  if (HasPmBackend("wayland")) return PmClaim::kNone;
  const PmBackend* kde = FindPmBackend("kde");
  return kde && kde->Claims ? kde->Claims() : PmClaim::kNone;
}

[[maybe_unused]] const bool kRegistered = RegisterPmBackendModule("kde", Claims);

}  // namespace
