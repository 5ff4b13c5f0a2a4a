// The part of the Wayland backend that speaks the Wayland protocol itself,
// through libwayland-client: the whole wlr-foreign-toplevel-management path.
// Where backends are modules it is a module of its own,
// tembrial-wayland-wlr.so beside the backend's, which the backend loads only
// for a compositor that offers that interface: a run on sway, KWin or GNOME
// loads no libwayland.
#pragma once

#include <string>

#include "backend.h"

struct WlrPart {
  // Connects to the compositor at display and lists its toplevels: the
  // run's state (toplevel_session.h), whose table is the path's, made of
  // toplevel_ops.h's operations and those that every Wayland run serves
  // alike (wayland_run.h); null with the start error's id and message.
  PmRun (*Open)(const std::string& display, ERRORID* id, std::string* message);
};

// The part's table, the entry that its module offers by name.
extern "C" __attribute__((visibility("default"))) const WlrPart* TembrialWaylandWlrPart();

// The part, its module loaded at the first call; null, with *why saying
// why, when it cannot be loaded (libwayland-client missing).
const WlrPart* LoadWlrPart(std::string* why);
// The part when a LoadWlrPart has loaded it, else null (loads nothing).
const WlrPart* LoadedWlrPart();
