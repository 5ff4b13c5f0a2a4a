// What the compositor at WAYLAND_DISPLAY offers: whether it answers at all,
// and which of the interfaces to other programs' windows it has (sway's IPC,
// wlr-foreign-toplevel-management). Asked once per run, with a bounded wait.
#pragma once

#include <cstdint>
#include <string>

struct CompositorOffer {
  std::string display;         // WAYLAND_DISPLAY as given
  std::uint32_t pid = 0;       // the compositor's process, 0 when unknown
  std::string swaySocket;      // sway's IPC socket, empty when it has none
  int swayConnection = -1;     // the probe's connection to swaySocket, kept for the run (OpenSway takes it)
  bool treeAsked = false;      // GET_TREE was sent on it, its answer not read yet
  bool foreignToplevel = false;  // it announces zwlr_foreign_toplevel_manager_v1 (asked only without sway's IPC)
};

// Connects to the compositor and finds sway's IPC socket: SWAYSOCK when that
// socket's server is the compositor itself (or the compositor's process is
// unknown), else the socket that sway makes for the compositor's process in
// XDG_RUNTIME_DIR; without one, lists the compositor's globals. False with
// *reason set (for the start failure's line) when no compositor is there or
// one without sway's IPC does not answer.
bool ProbeCompositor(CompositorOffer* offer, std::string* reason);
