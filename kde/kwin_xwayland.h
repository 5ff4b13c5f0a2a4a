// What KWin's scripting cannot do to an X11 window, done on the X display at
// DISPLAY through the X11 backend when that display is KWin's own Xwayland:
// the window's protocols (KWin's close of a window without WM_DELETE_WINDOW
// kills its client), its title, its repainting and posted messages.
#pragma once

#include <cstdint>
#include <memory>

#include "backend.h"
#include "pm/pm.h"

// A KDE run's link to KWin's Xwayland (held by the run's state): not asked
// yet, open, or found to be none; once open, the X11 backend's run on it.
struct KwinXLink {
  enum class State { kUnasked, kOpen, kNone };
  State state = State::kUnasked;
  std::unique_ptr<PmRunState> x11;
};

// The window's WM_PROTOCOLS lists WM_DELETE_WINDOW. False when it does not,
// and when it cannot be told: no X11 backend in this build, no DISPLAY, or a
// display that is not served by KWin (process kwinPid) or its child Xwayland.
bool KwinX11TakesClose(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid);
// Whether DISPLAY is KWin's Xwayland, so that the calls below reach its
// windows (opening the connection at the run's first question).
bool KwinXwaylandReached(KwinXLink& link, std::uint32_t kwinPid);
// Gives the X11 window the title, as the X11 backend does; false with the error recorded.
bool KwinXwaylandSetText(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid, PCSZ text);
// Has the X11 window and its children repainted; false with the error recorded.
bool KwinXwaylandInvalidate(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid);
// Posts a PM message to the X11 window as the X11 backend does; false with the error recorded.
bool KwinXwaylandPost(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid, ULONG msg, MPARAM mp1, MPARAM mp2);
// Sends what is pending and closes the connection (at the run's end).
void CloseKwinXwayland(KwinXLink& link);
