// The X11 backend's operations on a compositor's Xwayland, for the Wayland
// and KDE backends (reach/xwayland_peer.h).
#include "reach/xwayland_peer.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "x11_ops.h"
#include "x11_run.h"

namespace {

// The parent process of pid, 0 when it cannot be read.
std::uint32_t ParentOf(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
  std::size_t close = text.rfind(')');
  // After the command: a blank, the state letter, a blank, then the parent's number.
  if (close == std::string::npos || close + 4 > text.size() || text[close + 1] != ' ' || text[close + 3] != ' ')
    return 0;
  const char* start = text.c_str() + close + 4;
  char* end = nullptr;
  errno = 0;
  unsigned long ppid = std::strtoul(start, &end, 10);
  if (end == start || errno != 0 || (*end != ' ' && *end != 0) || ppid > UINT32_MAX) return 0;
  return (std::uint32_t)ppid;
}

// Opens DISPLAY when its server is the compositor's Xwayland: the
// compositor made the listening socket itself (wlroots and KWin pass it on
// to Xwayland), so the socket's peer is the compositor, or else Xwayland as
// the compositor's child.
PmRun Reach(std::uint32_t compositorPid) {
  auto run = std::make_unique<X11Run>();
  ERRORID id = 0;
  std::string message;
  if (compositorPid == 0 || !OpenDisplay(run->display, &id, &message)) return nullptr;
  ucred peer{};
  socklen_t size = sizeof peer;
  int fd = xcb_get_file_descriptor(run->display.c);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0 ||
      ((std::uint32_t)peer.pid != compositorPid && ParentOf((std::uint32_t)peer.pid) != compositorPid)) {
    CloseDisplay(run->display);
    return nullptr;
  }
  return run;
}

bool TakesClose(X11Run& run, std::uint32_t xWindow) {
  if (xWindow == 0) return false;
  X11Display& d = run.display;
  PropertyAnswer protocols;
  AskProperty(d, &protocols, xWindow, d.ewmh.WM_PROTOCOLS, 32);
  for (std::uint32_t atom : PropertyValues(&protocols))
    if (atom == d.atoms.wmDeleteWindow) return true;
  return false;
}

BOOL SetWindowText(X11Run& run, std::uint32_t xWindow, PCSZ text) {
  return X11SetWindowText(run, HandleOf(run, xWindow), text);
}

BOOL InvalidateRect(X11Run& run, std::uint32_t xWindow, const RECTL* rect, BOOL children) {
  return X11InvalidateRect(run, HandleOf(run, xWindow), rect, children);
}

BOOL PostMsg(X11Run& run, std::uint32_t xWindow, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return X11PostMsg(run, HandleOf(run, xWindow), msg, mp1, mp2);
}

// The box has no owner among the X windows: the handles of the run are the compositor's.
ULONG MessageBox(X11Run& run, PCSZ text, PCSZ caption, ULONG idWindow, ULONG flStyle) {
  return X11MessageBox(run, HWND_DESKTOP, HWND_DESKTOP, text, caption, idWindow, flStyle);
}

void Close(X11Run& run) {
  X11Display& d = run.display;
  // A round trip, so that the server has taken every change before the connection goes.
  free(xcb_get_input_focus_reply(d.c, xcb_get_input_focus(d.c), nullptr));
  CloseDisplay(d);
}

using Serve = PmServe<X11Run>;
constexpr XwaylandPeer kPeer = {Reach,
                                Serve::Op<TakesClose>,
                                Serve::Op<SetWindowText>,
                                Serve::Op<InvalidateRect>,
                                Serve::Op<PostMsg>,
                                Serve::Op<MessageBox>,
                                Serve::Op<Close>};

}  // namespace

const XwaylandPeer* TembrialXwaylandPeer() { return &kPeer; }
