// The Wayland backend's PM errors and their fixed messages.
#include "wayland_errors.h"

#include "error_record.h"

// One fixed text per id.
const char* WaylandErrorMessage(ERRORID id) {
  // Every branch returns a string literal, so the pointer stays valid for the whole run and nobody
  // frees it. An id without a case falls to the default and gets only the general text, never
  // null.
  switch (id) {
    case kErrWlNoDisplay: return "Cannot connect to the Wayland display";
    case kErrWlNoInterface: return "The Wayland compositor lets no program see other programs' windows";
    case kErrWlIpcFailed: return "sway's IPC failed";
    case kErrWlNoMinimize: return "sway has no minimized windows";
    case kErrWlNoMaximize: return "sway has no maximized windows, only fullscreen ones";
    // SwayKnownRefusals also gives this text for a floating window that is in the scratchpad, not
    // only for a tiled one.
    case kErrWlTiled: return "sway's layout places tiled windows: only floating ones can be moved or sized";
    case kErrWlNoSysModal: return "sway has no system-modal windows";
    case kErrWlNoMenus: return "Wayland windows have no menu bar or system menu";
    case kErrWlNoWindowIds: return "Wayland windows have no window ids";
    case kErrWlNoSysValues: return "Wayland has no PM system values";
    case kErrWlNoMessages: return "Wayland windows take no PM messages, only CLOSE's close request";
    case kErrWlNoTitle: return "Only its own program can set a Wayland window's title";
    case kErrWlNoRepaint: return "Wayland lets no program ask another to repaint its window";
    case kErrWlFocusedUrgency: return "sway ignores urgency on the focused window";
    // SwayKnownRefusals gives this whenever X11WindowTakesClose is false, which includes an
    // Xwayland that could not be reached.
    case kErrWlX11Close: return "sway would cut an X11 program's connection rather than ask it to close";
    case kErrWlNoMessageBox: return "No message box is shown on Wayland";
    case kErrWlNoRelation: return "That window relation is not served on Wayland";
    case kErrWlNoPlace: return "The compositor tells other programs no window's place or size";
    case kErrWlToplevelCannot:
      return "The compositor lets other programs only activate, minimize, maximize, restore and close its windows";
    case kErrWlNoSeat: return "The compositor has no seat to activate a window with";
    case kErrWlIgnored: return "The compositor did not carry the request out";
    default: return "Wayland error";
  }
}

void RecordWaylandError(ERRORID id) { RecordPmError(id, WaylandErrorMessage(id)); }

void RecordWaylandError(ERRORID id, const std::string& detail) {
  // The std::string conversion comes first because two plain C strings cannot be joined with +.
  // For example, kErrWlIpcFailed with the detail "no answer" records "sway's IPC failed: no
  // answer"; an empty detail would still leave the colon and space at the end.
  RecordPmError(id, std::string(WaylandErrorMessage(id)) + ": " + detail);
}
