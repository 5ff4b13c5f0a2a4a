// Whether an X11 window that sway shows takes a close request, asked of the
// X display at DISPLAY through the X11 backend's connection when that display
// is the compositor's own Xwayland: sway's kill asks such a window to close,
// but cuts the connection of one that does not take the request.
#pragma once

#include <cstdint>

// The window's WM_PROTOCOLS lists WM_DELETE_WINDOW. False when it does not,
// and when it cannot be told: no X11 backend in this build, no DISPLAY, or a
// display that is not the Xwayland of the compositor whose process is
// compositorPid.
bool X11WindowTakesClose(std::uint32_t xWindow, std::uint32_t compositorPid);
// Closes the connection that the questions opened (at the run's end).
void CloseXwaylandLink();
