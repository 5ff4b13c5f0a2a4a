// Posted and sent messages on X11. CLOSE becomes the window's close request,
// as its close button would send it; any other posted message goes to the
// window as a ClientMessage of our own (client_message.h). Menu messages go
// to the menus that programs export (x11_menus.h).
#include <unistd.h>

#include "client_message.h"
#include "error_record.h"
#include "x11_run.h"
#include "x11_errors.h"
#include "x11_menus.h"
#include "x11_ops.h"

namespace {

// Sends a 32-bit ClientMessage straight to the client that made window.
void SendToClient(X11Run& run, xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]) {
  SendClientMessage(run.display, window, XCB_EVENT_MASK_NO_EVENT, window, type, data);
}

// One close request per window and run: WM_DELETE_WINDOW when the window
// takes it. A window that does not is refused: the window manager's
// _NET_CLOSE_WINDOW would have some managers kill its client.
bool RequestClose(X11Run& run, WindowFacts& f) {
  if (f.closeSent) return true;
  X11Display& d = run.display;
  bool takesDelete = false;
  for (std::uint32_t atom : PropertyValues(&AskAlongLevel(run, f, &WindowFacts::protocols, d.ewmh.WM_PROTOCOLS, 32))) takesDelete = takesDelete || atom == d.atoms.wmDeleteWindow;
  if (!takesDelete) {
    RecordX11Error(kErrX11NoClose);
    return false;
  }
  SendToClient(run, f.window, d.ewmh.WM_PROTOCOLS, {d.atoms.wmDeleteWindow, XCB_CURRENT_TIME, 0, 0, 0});
  f.closeSent = true;
  return true;
}

}  // namespace

// WM_CLOSE closes; WM_SAVEAPPLICATION and WM_QUIT (the other two of CLOSE)
// are taken and do nothing more; any other message is passed on as is.
static BOOL PostMsg(X11Run& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  xcb_window_t w = XWindowOf(run, hwnd);
  if (w == 0) {
    RecordInvalidWindow();
    return FALSE;
  }
  WindowFacts& f = Facts(run, w);
  if (w != run.display.root && !Exists(run, f)) return FALSE;
  bool ok = true;
  if (msg == WM_CLOSE) {
    ok = w != run.display.root && RequestClose(run, f);
    if (w == run.display.root) RecordX11Error(kErrX11NoClose);
  } else if (msg != WM_SAVEAPPLICATION && msg != WM_QUIT) {
    SendToClient(run, w, run.display.atoms.pmMessage, {msg, LONGFROMMP(mp1), LONGFROMMP(mp2), (std::uint32_t)getpid(), 0});
  }
  return ok ? TRUE : FALSE;
}

// Only menu windows answer sent messages: the exported menus (x11_menus.h).
static MRESULT SendMsg(X11Run& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (IsMenuHandle(run, hwnd)) return AnswerMenuMessage(run, hwnd, msg, mp1, mp2);
  RecordX11Error(kErrX11NoMenuMessages);
  return 0;
}

// The operations as the table serves them: each hands its requests to the
// server and fails with the lost connection once the connection is gone.
BOOL X11PostMsg(X11Run& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WhileConnected<BOOL>(run.display, PostMsg(run, hwnd, msg, mp1, mp2), FALSE); }
MRESULT X11SendMsg(X11Run& run, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WhileConnected<MRESULT>(run.display, SendMsg(run, hwnd, msg, mp1, mp2), 0); }
