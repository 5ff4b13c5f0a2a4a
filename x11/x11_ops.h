// The PM operations as the X11 backend serves them, gathered into its table
// by x11_backend.cc. Each has the meaning and signature of pm.h; what each
// does on X11 is said above its definition.
#pragma once

#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "known_refusals.h"
#include "pm/pm.h"

// The handles that PM keeps for itself (0 to 5: HWND_DESKTOP, HWND_TOP and
// the like): no X window is handed out under one of them.
constexpr HWND kLastReservedHandle = 5;
// The X window behind a PM handle: the root for HWND_DESKTOP.
xcb_window_t XWindowOf(HWND hwnd);
// The PM handle of an X window: HWND_DESKTOP for the root.
HWND HandleOf(xcb_window_t window);

// Connects to the display of DISPLAY and asks the first questions; false,
// with the error's id and message, when there is no display to serve.
bool X11Start(ERRORID* id, std::string* message);
// Forgets the run's enumerations (x11_queries.cc).
void X11ForgetEnumerations();

// X11Initialize ... X11Beep: one function for each operation of
// pm_operations.def, with its PM signature: the queries are in
// x11_queries.cc, the changes and the speaker in x11_changes.cc, the
// messages in x11_messages.cc, the message box in message_box.cc, and the
// run's start and end, its queue and its shared memory in x11_backend.cc.
#define PM_OPERATION(prefix, name, type, shown, refusal, window, message, ...) \
  type X11##name(PM_PARAMETERS(__VA_ARGS__));
#include "pm/pm_operations.def"

// What the backend refuses for what a window or the display is, for a
// capture: the table's Refusals (x11_refusals.cc).
void X11KnownRefusals(const std::vector<HWND>& windows, std::vector<KnownRefusal>* refusals);
