// The GNOME backend's PM errors and their fixed messages.
#include "gnome_errors.h"

#include "error_record.h"

// Turns this backend's error ids into text and hands them to the PM error record. The switch here
// is the one source of the fixed texts: the detail form builds on it, and both recording forms
// pass its result to RecordPmError. It returns string literals, so the pointer stays valid and
// nobody frees it. An id without a case gets "GNOME error" instead of null, which matters because
// the detail form builds a std::string straight from the pointer.
const char* GnomeErrorMessage(ERRORID id) {
  switch (id) {
    case kErrGnomeNoBus: return "The session bus cannot be reached";
    case kErrGnomeNoShell: return "GNOME Shell is not on the session bus";
    case kErrGnomeNoExtension:
      // Adjacent literals join into one string, so the space that ends the first keeps "install"
      // apart from the extension's name.
      return "GNOME Shell runs without TEMBRIAL's extension, so Wayland programs' windows are not seen (install "
             "tembrial-windows@tembrial.org, enable it with \"gnome-extensions enable tembrial-windows@tembrial.org\" "
             "and log in again)";
    case kErrGnomeVersion: return "TEMBRIAL's extension in GNOME Shell speaks another version of its interface";
    case kErrGnomeNoAnswer: return "GNOME Shell did not answer in time";
    case kErrGnomeNoHide: return "GNOME Shell cannot hide or show a window";
    case kErrGnomeNoNewTitle: return "GNOME Shell cannot change a Wayland window's title";
    case kErrGnomeNoWindowIds: return "GNOME windows have no window ids";
    case kErrGnomeNoSysValues: return "GNOME has no PM system values";
    case kErrGnomeNoMessages: return "GNOME Shell cannot pass messages to a Wayland window";
    case kErrGnomeFlashIgnored:
      return "GNOME Shell draws no attention to a window that no other window covers, the focused one among them";
    case kErrGnomeX11NoClose: return "The X11 window takes no close request, and GNOME Shell would kill it";
    case kErrGnomeRefused: return "GNOME Shell did not carry the change out";
    case kErrGnomeNoRelation: return "That window relation is not served on GNOME";
    case kErrGnomeNoMessageBox: return "GNOME Shell shows no message box for TEMBRIAL";
    case kErrGnomeNoXwayland:
      return "That X11 window is reached only on GNOME Shell's Xwayland, and DISPLAY is not it";
    case kErrGnomeNoSystemMenu: return "GNOME Shell's window menu cannot be read or changed from outside";
    case kErrGnomeNoExportedMenu: return "The window exports no menu bar";
    case kErrGnomeMenuUnreadable: return "The window's exported menu cannot be read";
    case kErrGnomeNoMenuMessages: return "GNOME windows answer no menu messages";
    // The ids are plain constants, not an enum, so a new one without a case compiles and ends
    // here.
    default: return "GNOME error";
  }
}

// For example, kErrGnomeRefused with "the window was not minimized" gives "GNOME Shell did not
// carry the change out: the window was not minimized". An empty detail still leaves the ": " at
// the end.
std::string GnomeErrorMessage(ERRORID id, const std::string& detail) {
  return std::string(GnomeErrorMessage(id)) + ": " + detail;
}

void RecordGnomeError(ERRORID id) { RecordPmError(id, GnomeErrorMessage(id)); }

// GnomeKnownRefusals formats its details with the same function, so a refusal told ahead reads
// like the recorded one.
void RecordGnomeError(ERRORID id, const std::string& detail) { RecordPmError(id, GnomeErrorMessage(id, detail)); }
