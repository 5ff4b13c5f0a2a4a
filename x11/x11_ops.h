// The PM operations as the X11 backend serves them, gathered into its table
// by x11_backend.cc. Each has the meaning and signature of pm.h; what each
// does on X11 is said above its definition.
#pragma once

#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "backend.h"
#include "known_refusals.h"
#include "pm/pm.h"

struct X11Run;

// The handles that PM keeps for itself (0 to 5: HWND_DESKTOP, HWND_TOP and
// the like): no X window is handed out under one of them.
constexpr HWND kLastReservedHandle = 5;
// The X window behind a PM handle: the root for HWND_DESKTOP.
xcb_window_t XWindowOf(X11Run& run, HWND hwnd);
// The PM handle of an X window: HWND_DESKTOP for the root.
HWND HandleOf(X11Run& run, xcb_window_t window);

// Connects to the display of DISPLAY and asks the first questions: the new
// run's state; null, with the error's id and message, when there is no
// display to serve.
PmRun X11Start(ERRORID* id, std::string* message);

// X11Initialize ... X11Beep: one function for each operation of
// pm_operations.def, with the run and its PM signature: the queries are in
// x11_queries.cc, the changes and the speaker in x11_changes.cc, the
// messages in x11_messages.cc, the message box in message_box.cc, and the
// run's start and end, its queue and its shared memory in x11_backend.cc.
#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...) \
  type X11##name(X11Run& run, PM_PARAMETERS(__VA_ARGS__));
#include "pm/pm_operations.def"

// What the backend refuses for what a window or the display is, for a
// capture: the table's Refusals (x11_refusals.cc).
void X11KnownRefusals(X11Run& run, const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
