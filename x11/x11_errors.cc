// The X11 backend's PM errors and their fixed messages.
#include "x11_errors.h"

#include "error_record.h"
#include "x11_connection.h"

// One fixed text per id.
const char* X11ErrorMessage(ERRORID id) {
  switch (id) {
    case kErrX11NoDisplay: return "Cannot connect to the X display";
    case kErrX11ConnectionLost: return "The connection to the X server was lost";
    case kErrX11NoMenus: return "X11 windows have no menu bar or system menu";
    case kErrX11NoWindowIds: return "X11 windows have no window ids";
    case kErrX11NoSysValues: return "X11 has no PM system values";
    case kErrX11NoMenuMessages: return "X11 windows answer no menu messages";
    case kErrX11NoWindowManager: return "No window manager runs on this X display to do that";
    case kErrX11NoMaximize: return "The window manager cannot maximize windows (no EWMH)";
    case kErrX11NoClose: return "The window takes no close request (no WM_DELETE_WINDOW)";
    case kErrX11Refused: return "The X server refused the request";
    case kErrX11NoMessageBox: return "The message box could not be shown on the X display";
    case kErrX11NoRelation: return "That window relation is not served on X11";
    case kErrX11NotTopLevel: return "Only top-level X11 windows can be minimized, maximized or restored";
    case kErrX11NoMinimize: return "The window manager cannot minimize windows (_NET_SUPPORTED lacks _NET_WM_ACTION_MINIMIZE)";
    case kErrX11NoKeepAbove: return "The window manager cannot keep windows above the others (_NET_SUPPORTED lacks _NET_WM_STATE_ABOVE)";
    case kErrX11NotPlaced: return "The window manager did not put the window where it was asked";
    case kErrX11NotRestored: return "The window manager keeps the window maximized (_NET_WM_STATE still says so)";
    case kErrX11NoFocus: return "The window takes no input focus (WM_HINTS input False, no WM_TAKE_FOCUS)";
    case kErrX11NoSessionBus: return "No session bus to read the window's menu from";
    case kErrX11NoExportedMenu: return "The window exports no menu bar";
    case kErrX11MenuUnreadable: return "The window's exported menu cannot be read";
    case kErrX11NoSystemMenu: return "The window manager's window menu cannot be read or changed from outside";
    case kErrX11MenuReadOnly: return kMenuReadOnlyMessage;
    default: return "X11 error";
  }
}

// Records the id with its fixed text.
void RecordX11Error(ERRORID id) { RecordPmError(id, X11ErrorMessage(id)); }

// The core protocol's names; extensions' errors are not named.
const char* XErrorName(int code) {
  // The core protocol's error codes, 1 to 17.
  static const char* const names[] = {"Success",  "BadRequest", "BadValue",    "BadWindow",         "BadPixmap",
                                      "BadAtom",  "BadCursor",  "BadFont",     "BadMatch",          "BadDrawable",
                                      "BadAccess", "BadAlloc",  "BadColormap", "BadGContext",       "BadIDChoice",
                                      "BadName",  "BadLength",  "BadImplementation"};
  if (code >= 0 && code < (int)(sizeof names / sizeof names[0])) return names[code];
  return "an extension's error";
}

// A gone window is PM's invalid handle, a lost connection (or an answer
// that never came, code 0) the lost connection with its reason; any other
// refusal is ours, with its name.
void RecordXError(X11Display& d, int code) {
  constexpr int kBadWindow = 3, kBadDrawable = 9;
  if (code <= 0) {
    RecordConnectionLost(d);
    return;
  }
  if (code == kBadWindow || code == kBadDrawable) {
    RecordInvalidWindow();
    return;
  }
  // The id's fixed message, and which refusal it was, so that a user can tell.
  RecordPmError(kErrX11Refused, std::string(X11ErrorMessage(kErrX11Refused)) + " (" + XErrorName(code) + ")");
}
