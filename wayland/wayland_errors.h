// The PM errors that the Wayland backend raises itself, each with its fixed
// message: no compositor, a compositor without an interface to other
// programs' windows, sway's IPC failing, and what sway cannot do. Ids
// 0x4000-0x4FFF belong to this backend; a window that has gone gives the
// shared invalid-window error of error_record.h.
#pragma once

#include <string>

#include "pm/pm.h"

// No Wayland compositor answers at WAYLAND_DISPLAY; the message names the display and the reason.
constexpr ERRORID kErrWlNoDisplay = 0x4001;
// The compositor offers no interface to other programs' windows; the message says what it lacks.
constexpr ERRORID kErrWlNoInterface = 0x4002;
// sway's IPC could not be reached, did not answer in time, or answered wrongly.
constexpr ERRORID kErrWlIpcFailed = 0x4003;
// MINIMIZE: sway has no minimized state.
constexpr ERRORID kErrWlNoMinimize = 0x4004;
// MAXIMIZE: sway has no maximized state (only fullscreen).
constexpr ERRORID kErrWlNoMaximize = 0x4005;
// SIZE or MOVE of a tiled window: sway's layout places it.
constexpr ERRORID kErrWlTiled = 0x4006;
// SYSMODAL: sway keeps no window above all others for another program.
constexpr ERRORID kErrWlNoSysModal = 0x4007;
// WinWindowFromID with FID_MENU or FID_SYSMENU.
constexpr ERRORID kErrWlNoMenus = 0x4008;
// WinWindowFromID with any other id.
constexpr ERRORID kErrWlNoWindowIds = 0x4009;
// WinSetSysValue.
constexpr ERRORID kErrWlNoSysValues = 0x400A;
// WinPostMsg of any message but CLOSE's three, and WinSendMsg.
constexpr ERRORID kErrWlNoMessages = 0x400B;
// WinSetWindowText: a Wayland window's title is its program's alone.
constexpr ERRORID kErrWlNoTitle = 0x400C;
// WinInvalidateRect: sway cannot ask a program to repaint.
constexpr ERRORID kErrWlNoRepaint = 0x400D;
// FLASH ON of the focused window, whose urgency sway ignores.
constexpr ERRORID kErrWlFocusedUrgency = 0x400E;
// CLOSE of an X11 window: sway would cut the connection of one that takes no close request.
constexpr ERRORID kErrWlX11Close = 0x400F;
// WinMessageBox: no message box is shown on Wayland.
constexpr ERRORID kErrWlNoMessageBox = 0x4010;
// WinQueryWindow with a relation that the backend does not serve.
constexpr ERRORID kErrWlNoRelation = 0x4011;

// WinQueryWindowPos on wlr-foreign-toplevel-management, which gives no place or size.
constexpr ERRORID kErrWlNoPlace = 0x4012;
// An action that wlr-foreign-toplevel-management has no request for.
constexpr ERRORID kErrWlToplevelCannot = 0x4013;
// SETFOCUS with no seat to activate the window with.
constexpr ERRORID kErrWlNoSeat = 0x4014;
// A state request or an activation that the compositor answered without carrying it out.
constexpr ERRORID kErrWlIgnored = 0x4015;

// The fixed message of one of the ids above (the first three: their general form).
const char* WaylandErrorMessage(ERRORID id);
// Records one of the ids above with its fixed message.
void RecordWaylandError(ERRORID id);
// Records one of the ids above with its fixed message and a detail after a colon.
void RecordWaylandError(ERRORID id, const std::string& detail);
