// The KDE backend's PM errors and their fixed messages.
#include "kde_errors.h"

#include "error_record.h"

// Maps each KDE backend error id to one constant text, which the two recording functions pass on
// with the id to RecordPmError. The texts are string literals, so callers may keep the pointer and
// must not free it. The known refusals of a capture take their messages from here too, so a
// changed wording shows in both places.
const char* KdeErrorMessage(ERRORID id) {
  switch (id) {
    case kErrKdeNoBus: return "The session bus cannot be reached";
    case kErrKdeNoKWin: return "KWin does not offer its scripting on the session bus";
    case kErrKdeScriptFailed: return "KWin did not run TEMBRIAL's script";
    case kErrKdeNoAnswer: return "KWin's script did not answer in time";
    case kErrKdeNoHide: return "KWin cannot hide or show a window";
    case kErrKdeNoNewTitle: return "KWin cannot change a Wayland window's title";
    case kErrKdeNoWindowIds: return "KWin windows have no menus and no window ids";
    case kErrKdeNoSysValues: return "KWin has no PM system values";
    case kErrKdeNoMessages: return "KWin cannot pass messages to a Wayland window";
    case kErrKdeNoMenuMessages: return "KWin windows answer no menu messages";
    case kErrKdeFlashActive: return "KWin draws no attention to the active window";
    case kErrKdeX11NoClose: return "The X11 window takes no close request, and KWin would kill it";
    case kErrKdeRefused: return "KWin did not carry the change out";
    case kErrKdeNoRelation: return "That window relation is not served on KWin";
    case kErrKdeNoMessageBox: return "KWin shows no message box for TEMBRIAL";
    case kErrKdeNoXwayland: return "That X11 window is reached only on KWin's Xwayland, and DISPLAY is not it";
    // An id without a case still yields text, never null, which the std::string built from it
    // below relies on.
    default: return "KWin error";
  }
}

void RecordKdeError(ERRORID id) { RecordPmError(id, KdeErrorMessage(id)); }

void RecordKdeError(ERRORID id, const std::string& detail) {
  // With kErrKdeRefused and "the window stayed minimized" this records "KWin did not carry the
  // change out: the window stayed minimized". KdeKnownRefusals appends its own ": " detail, so the
  // separator must match there.
  RecordPmError(id, std::string(KdeErrorMessage(id)) + ": " + detail);
}
