// The PM errors that the X11 backend raises itself, each with its fixed
// message: what X11 does not have, what the window manager cannot do, and
// the X server's refusals. Ids 0x2000-0x2FFF belong to this backend; the
// invalid-window error (BadWindow, a window that has gone) is the shared one
// of error_record.h.
#pragma once

#include <string>

#include "pm/pm.h"

struct X11Display;

// No X display could be reached; the message names the display and the reason.
constexpr ERRORID kErrX11NoDisplay = 0x2001;
// The connection to the X server broke during the run.
constexpr ERRORID kErrX11ConnectionLost = 0x2002;
// WinWindowFromID with FID_MENU or FID_SYSMENU in a build without the reader of exported menus.
constexpr ERRORID kErrX11NoMenus = 0x2003;
// WinWindowFromID with any other id: X11 windows carry no PM window ids.
constexpr ERRORID kErrX11NoWindowIds = 0x2004;
// WinSetSysValue: X11 has no PM system values.
constexpr ERRORID kErrX11NoSysValues = 0x2005;
// WinSendMsg: the menu messages have no X11 counterpart.
constexpr ERRORID kErrX11NoMenuMessages = 0x2006;
// Minimize or maximize with no window manager running.
constexpr ERRORID kErrX11NoWindowManager = 0x2007;
// Maximize or restore from maximized under a window manager without EWMH.
constexpr ERRORID kErrX11NoMaximize = 0x2008;
// CLOSE on a window that takes no close request (no WM_DELETE_WINDOW).
constexpr ERRORID kErrX11NoClose = 0x2009;
// The X server refused a request for another reason than a gone window.
constexpr ERRORID kErrX11Refused = 0x200A;
// WinMessageBox could not show its window.
constexpr ERRORID kErrX11NoMessageBox = 0x200B;
// WinQueryWindow with a relation that the backend does not serve.
constexpr ERRORID kErrX11NoRelation = 0x200C;
// Minimize, maximize or restore of a window that is no top-level client.
constexpr ERRORID kErrX11NotTopLevel = 0x200D;
// Minimize under an EWMH window manager that keeps no icons (i3).
constexpr ERRORID kErrX11NoMinimize = 0x2010;
// System-modal under a window manager that cannot, or did not, keep the window above the others.
constexpr ERRORID kErrX11NoKeepAbove = 0x2011;
// Set focus on a window that takes no input focus.
constexpr ERRORID kErrX11NoFocus = 0x2012;
// Move or size that the window manager did not carry out, or carried out elsewhere.
constexpr ERRORID kErrX11NotPlaced = 0x2013;
// Restore of a maximized window that the window manager keeps maximized.
constexpr ERRORID kErrX11NotRestored = 0x2014;
// The menus that programs export (ids 0x2020-0x202F): no session bus to read them from.
constexpr ERRORID kErrX11NoSessionBus = 0x2020;
// WinWindowFromID with FID_MENU: the window exports no menu bar.
constexpr ERRORID kErrX11NoExportedMenu = 0x2021;
// WinWindowFromID with FID_MENU: the export does not answer, or not in a form that can be read.
constexpr ERRORID kErrX11MenuUnreadable = 0x2022;
// WinWindowFromID with FID_SYSMENU: the window manager's window menu cannot be read.
constexpr ERRORID kErrX11NoSystemMenu = 0x2023;
// MM_DELETEITEM: an exported menu cannot be changed by another program.
constexpr ERRORID kErrX11MenuReadOnly = 0x2024;
// Its message, which the menu book (without the rest of the backend) records too.
constexpr const char* kMenuReadOnlyMessage = "The exported menu cannot be changed from outside";

// The fixed message of one of the ids above (kErrX11NoDisplay: its general form).
const char* X11ErrorMessage(ERRORID id);
// Records one of the ids above with its fixed message.
void RecordX11Error(ERRORID id);
// Records the PM error for an answer's error code: the invalid-window error
// for BadWindow and BadDrawable, the lost connection for -1 (see Answer)
// and for 0 (no answer and no error), else kErrX11Refused naming the X error.
void RecordXError(X11Display& d, int xErrorCode);
// The X protocol's name of an X error code ("BadWindow"), for messages and notes.
const char* XErrorName(int xErrorCode);
