// Whether an X11 window that KWin shows takes a close request, asked of the
// X display at DISPLAY when that display is KWin's own Xwayland: KWin's
// close of a window without WM_DELETE_WINDOW kills its client.
#pragma once

#include <cstdint>

// The window's WM_PROTOCOLS lists WM_DELETE_WINDOW. False when it does not,
// and when it cannot be told: no X11 backend in this build, no DISPLAY, or a
// display that is not served by KWin (process kwinPid) or its child Xwayland.
bool X11WindowTakesClose(std::uint32_t xWindow, std::uint32_t kwinPid);
// Closes the connection that the question opened (at the run's end).
void CloseXwaylandLink();
