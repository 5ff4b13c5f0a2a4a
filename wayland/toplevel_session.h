// One run's view of a compositor's windows through wlr-foreign-toplevel-
// management (for compositors without sway's IPC, such as phoc): the
// toplevels in the order announced, with title, app id, states and parent,
// and the seat that activation needs. A state request or an activation is
// followed by round trips until the compositor says that it took effect, as
// a compositor may ignore any of them; close requests are delivered together
// when the run ends.
#pragma once

#include <string>
#include <vector>

#include "pm/pm.h"

struct zwlr_foreign_toplevel_handle_v1;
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

// Connects to the compositor at display (WAYLAND_DISPLAY) and lists its
// toplevels; false with the start error's id and message.
bool OpenToplevels(const std::string& display, ERRORID* id, std::string* message);
// The toplevels of the run, in the order announced.
const std::vector<Toplevel*>& Toplevels();
// The live toplevel behind a PM handle; null, with the invalid-window error recorded, for none.
Toplevel* ToplevelOfHandle(HWND hwnd);
// The handle of the toplevel that is the window's parent, 0 for none.
HWND ParentHandle(const Toplevel& t);
// The run's seat, null when the compositor has none.
wl_seat* ToplevelSeat();
// The version of the manager bound (fullscreen requests since 2).
unsigned ToplevelVersion();
// Round trips (at most a few, each bounded) until done(t) holds for the
// toplevel's states; false, with the error recorded, when it does not: the
// compositor ignored the request, or the window or the connection went.
bool AwaitToplevel(Toplevel* t, bool (*done)(const Toplevel&));
// Delivers the run's requests and waits until the compositor has taken them;
// false, with the error recorded, when the connection failed.
bool FinishToplevels();
// Closes the connection and forgets the run.
void CloseToplevels();
