// One run's view of a compositor's windows through wlr-foreign-toplevel-
// management (for compositors without sway's IPC, such as phoc): the
// toplevels in the order announced, with title, app id, states and parent,
// and the seat that activation needs. A state request or an activation is
// followed by round trips until the compositor says that it took effect, as
// a compositor may ignore any of them; close requests are delivered together
// when the run ends.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "pm/pm.h"
#include "wayland_run.h"

struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct wl_display;
struct wl_registry;
struct wl_seat;

// One toplevel as the compositor announced it.
struct Toplevel {
  HWND handle = 0;  // numbered per run, in the order announced
  zwlr_foreign_toplevel_handle_v1* object = nullptr;
  std::string title;  // valid UTF-8
  std::string appId;
  bool maximized = false, minimized = false, activated = false, fullscreen = false;
  zwlr_foreign_toplevel_handle_v1* parent = nullptr;
  bool closed = false;  // the compositor said that it has gone
};

// One run through wlr-foreign-toplevel-management: its connection, the
// manager and the seat bound, the toplevels announced, and the windows it
// asked to close.
struct ToplevelRun : WaylandRun {
  ToplevelRun() = default;
  ToplevelRun(const ToplevelRun&) = delete;
  ToplevelRun& operator=(const ToplevelRun&) = delete;
  // Destroys the toplevels and closes the connection.
  ~ToplevelRun() override;

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = nullptr;
  unsigned version = 0;  // of the manager bound (fullscreen requests since 2)
  wl_seat* seat = nullptr;  // null when the compositor has none
  std::vector<Toplevel*> toplevels;  // in the order announced
  // The windows that this run asked to close: one close request per window and run.
  std::unordered_set<HWND> closing;
};

// Connects the run to the compositor at display (WAYLAND_DISPLAY) and lists
// its toplevels; false with the start error's id and message.
bool OpenToplevels(ToplevelRun& run, const std::string& display, ERRORID* id, std::string* message);
// The live toplevel behind a PM handle; null, with the invalid-window error recorded, for none.
Toplevel* ToplevelOfHandle(ToplevelRun& run, HWND hwnd);
// The handle of the toplevel that is the window's parent, 0 for none.
HWND ParentHandle(const ToplevelRun& run, const Toplevel& t);
// Round trips (at most a few, each bounded) until done(t) holds for the
// toplevel's states; false, with the error recorded, when it does not: the
// compositor ignored the request, or the window or the connection went.
bool AwaitToplevel(ToplevelRun& run, Toplevel* t, bool (*done)(const Toplevel&));
// Delivers the run's requests and waits until the compositor has taken them;
// false, with the error recorded, when the connection failed.
bool FinishToplevels(ToplevelRun& run);
