// The PM errors that the KDE backend raises itself, each with its fixed
// message: a session bus or a KWin that cannot be reached or does not
// answer, and what KWin's scripting cannot do. Ids 0x5000-0x5FFF belong to
// this backend; a window that has gone is the shared invalid-window error.
#pragma once

#include <string>

#include "pm/pm.h"

// The session bus cannot be reached (missing, refused, or silent at its greeting).
constexpr ERRORID kErrKdeNoBus = 0x5001;
// No KWin on the session bus, or one that offers no scripting.
constexpr ERRORID kErrKdeNoKWin = 0x5002;
// KWin did not load or run the run's script, or its first answer did not come in time.
constexpr ERRORID kErrKdeScriptFailed = 0x5003;
// The script stopped answering during the run (KWin busy, stopped or gone).
constexpr ERRORID kErrKdeNoAnswer = 0x5004;
// HIDE and SHOW: a KWin script cannot hide a window.
constexpr ERRORID kErrKdeNoHide = 0x5005;
// NEWTITLE of a Wayland window: its title is the program's own.
constexpr ERRORID kErrKdeNoNewTitle = 0x5006;
// WinWindowFromID: KWin's windows have no PM menus and no child ids.
constexpr ERRORID kErrKdeNoWindowIds = 0x5007;
// WinSetSysValue: KWin has no PM system values.
constexpr ERRORID kErrKdeNoSysValues = 0x5008;
// A posted message other than CLOSE's, or REFRESH, on a Wayland window.
constexpr ERRORID kErrKdeNoMessages = 0x5009;
// WinSendMsg: KWin's windows answer no menu messages.
constexpr ERRORID kErrKdeNoMenuMessages = 0x500A;
// FLASH ON of the active window: KWin draws no attention to it.
constexpr ERRORID kErrKdeFlashActive = 0x500B;
// CLOSE of an X11 window that takes no close request, or whose protocols cannot be read.
constexpr ERRORID kErrKdeX11NoClose = 0x500C;
// KWin did not carry a change out (the message says which and why).
constexpr ERRORID kErrKdeRefused = 0x500D;
// WinQueryWindow with a relation that the backend does not serve.
constexpr ERRORID kErrKdeNoRelation = 0x500E;
// WinMessageBox: KWin shows no message box for another program.
constexpr ERRORID kErrKdeNoMessageBox = 0x500F;
// NEWTITLE, REFRESH or a posted message of an X11 window when DISPLAY is not KWin's Xwayland.
constexpr ERRORID kErrKdeNoXwayland = 0x5010;

// The fixed message of one of the ids above.
const char* KdeErrorMessage(ERRORID id);
// Records one of the ids above with its fixed message.
void RecordKdeError(ERRORID id);
// Records one of the ids above with its fixed message and a detail after it ("message: detail").
void RecordKdeError(ERRORID id, const std::string& detail);
