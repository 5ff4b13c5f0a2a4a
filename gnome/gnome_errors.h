// The PM errors that the GNOME backend raises itself, each with its fixed
// message: a session bus, a GNOME Shell or a TEMBRIAL extension that cannot
// be reached or does not answer, and what GNOME Shell cannot do. Ids
// 0x6000-0x6FFF belong to this backend; a window that has gone is the
// shared invalid-window error.
#pragma once

#include <string>

#include "pm/pm.h"

// The session bus cannot be reached (unset, refused, or silent at its greeting).
constexpr ERRORID kErrGnomeNoBus = 0x6001;
// No GNOME Shell (org.gnome.Shell) on the session bus.
constexpr ERRORID kErrGnomeNoShell = 0x6002;
// GNOME Shell runs without TEMBRIAL's extension: the message says how to install and enable it.
constexpr ERRORID kErrGnomeNoExtension = 0x6003;
// The extension speaks another version of the interface.
constexpr ERRORID kErrGnomeVersion = 0x6004;
// GNOME Shell did not answer in time, or its answer cannot be read.
constexpr ERRORID kErrGnomeNoAnswer = 0x6005;
// HIDE and SHOW: GNOME Shell hides no window for another program.
constexpr ERRORID kErrGnomeNoHide = 0x6006;
// NEWTITLE of a Wayland window: its title is its program's own.
constexpr ERRORID kErrGnomeNoNewTitle = 0x6007;
// WinWindowFromID with an id but the menu's: GNOME's windows have no child ids.
constexpr ERRORID kErrGnomeNoWindowIds = 0x6008;
// WinSetSysValue: GNOME has no PM system values.
constexpr ERRORID kErrGnomeNoSysValues = 0x6009;
// REFRESH or a posted message other than CLOSE's on a Wayland window.
constexpr ERRORID kErrGnomeNoMessages = 0x600A;
// FLASH ON that mutter ignored: no other window covers the window (the focused one among them).
constexpr ERRORID kErrGnomeFlashIgnored = 0x600B;
// CLOSE of an X11 window that takes no close request, or whose protocols cannot be read.
constexpr ERRORID kErrGnomeX11NoClose = 0x600C;
// GNOME Shell did not carry the change out (the message says which and why).
constexpr ERRORID kErrGnomeRefused = 0x600D;
// WinQueryWindow with a relation that the backend does not serve.
constexpr ERRORID kErrGnomeNoRelation = 0x600E;
// WinMessageBox: GNOME Shell shows no message box for TEMBRIAL.
constexpr ERRORID kErrGnomeNoMessageBox = 0x600F;
// NEWTITLE, REFRESH or a posted message of an X11 window when DISPLAY is not the shell's Xwayland.
constexpr ERRORID kErrGnomeNoXwayland = 0x6010;
// WinWindowFromID(FID_SYSMENU): the shell's window menu is not readable from outside.
constexpr ERRORID kErrGnomeNoSystemMenu = 0x6011;
// WinWindowFromID(FID_MENU) of a window that exports no menu bar.
constexpr ERRORID kErrGnomeNoExportedMenu = 0x6012;
// WinWindowFromID(FID_MENU) of a window whose exported menu cannot be read.
constexpr ERRORID kErrGnomeMenuUnreadable = 0x6013;
// WinSendMsg to a window that is no menu: GNOME's windows answer no messages.
constexpr ERRORID kErrGnomeNoMenuMessages = 0x6014;

// The fixed message of one of the ids above.
const char* GnomeErrorMessage(ERRORID id);
// The fixed message with a detail after it ("message: detail").
std::string GnomeErrorMessage(ERRORID id, const std::string& detail);
// Records one of the ids above with its fixed message.
void RecordGnomeError(ERRORID id);
// Records one of the ids above with its fixed message and a detail after it ("message: detail").
void RecordGnomeError(ERRORID id, const std::string& detail);
