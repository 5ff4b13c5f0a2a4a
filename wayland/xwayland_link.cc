// The X11 backend's connection to the compositor's Xwayland, opened once
// per run when first needed, and what goes through it.
#include "xwayland_link.h"

#ifdef TEMBRIAL_WAYLAND_X11
#include <sys/socket.h>

#include <charconv>
#include <fstream>
#include <string>

#include "x11_ops.h"
#include "x11_run.h"
#endif

#ifdef TEMBRIAL_WAYLAND_X11
namespace {

using Link = XwaylandLink::State;

// The X11 backend's run of the link.
X11Run& X11(XwaylandLink& link) { return static_cast<X11Run&>(*link.x11); }

// The parent process of pid, 0 when it cannot be read.
std::uint32_t ParentOf(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
  std::size_t close = text.rfind(')');
  // After it: a blank, the one-letter state, a blank, the parent's number.
  if (close == std::string::npos || close + 4 > text.size()) return 0;
  std::uint32_t ppid = 0;
  const char* from = text.data() + close + 4;
  auto [end, fault] = std::from_chars(from, text.data() + text.size(), ppid);
  return fault == std::errc() && end != from ? ppid : 0;
}

// Opens DISPLAY when its server is the compositor's Xwayland: the
// compositor made the listening socket itself (wlroots passes it on to
// Xwayland), so the socket's peer is the compositor, or else Xwayland as
// the compositor's child.
bool Open(XwaylandLink& link, std::uint32_t compositorPid) {
  if (link.state != Link::kUnasked) return link.state == Link::kOpen;
  link.state = Link::kNone;
  ERRORID id = 0;
  std::string message;
  auto run = std::make_unique<X11Run>();
  if (compositorPid == 0 || !OpenDisplay(run->display, &id, &message)) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  int fd = xcb_get_file_descriptor(run->display.c);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0 ||
      ((std::uint32_t)peer.pid != compositorPid && ParentOf((std::uint32_t)peer.pid) != compositorPid)) {
    CloseDisplay(run->display);
    return false;
  }
  link.x11 = std::move(run);
  link.state = Link::kOpen;
  return true;
}

}  // namespace

bool X11WindowTakesClose(XwaylandLink& link, std::uint32_t xWindow, std::uint32_t compositorPid) {
  if (xWindow == 0 || !Open(link, compositorPid)) return false;
  X11Display& d = X11(link).display;
  PropertyAnswer protocols;
  AskProperty(d, &protocols, xWindow, d.ewmh.WM_PROTOCOLS, 32);
  for (std::uint32_t atom : PropertyValues(&protocols))
    if (atom == d.atoms.wmDeleteWindow) return true;
  return false;
}

bool ShowX11MessageBox(XwaylandLink& link, std::uint32_t compositorPid, PCSZ text, PCSZ caption, ULONG idWindow,
                       ULONG flStyle, ULONG* answer) {
  if (!Open(link, compositorPid)) return false;
  // The box has no owner among the X windows: PM's handles here are sway's.
  *answer = X11MessageBox(X11(link), HWND_DESKTOP, HWND_DESKTOP, text, caption, idWindow, flStyle);
  return true;
}

bool XwaylandReached(XwaylandLink& link, std::uint32_t compositorPid) { return Open(link, compositorPid); }

BOOL XwaylandSetWindowText(XwaylandLink& link, std::uint32_t xWindow, PCSZ text) {
  return X11SetWindowText(X11(link), HandleOf(X11(link), xWindow), text);
}

BOOL XwaylandInvalidateRect(XwaylandLink& link, std::uint32_t xWindow, const RECTL* rect, BOOL children) {
  return X11InvalidateRect(X11(link), HandleOf(X11(link), xWindow), rect, children);
}

BOOL XwaylandPostMsg(XwaylandLink& link, std::uint32_t xWindow, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return X11PostMsg(X11(link), HandleOf(X11(link), xWindow), msg, mp1, mp2);
}

void CloseXwaylandLink(XwaylandLink& link) {
  if (link.state == Link::kOpen) CloseDisplay(X11(link).display);
  link.x11.reset();
  link.state = Link::kUnasked;
}

#else

bool X11WindowTakesClose(XwaylandLink&, std::uint32_t, std::uint32_t) { return false; }
bool ShowX11MessageBox(XwaylandLink&, std::uint32_t, PCSZ, PCSZ, ULONG, ULONG, ULONG*) { return false; }
bool XwaylandReached(XwaylandLink&, std::uint32_t) { return false; }
BOOL XwaylandSetWindowText(XwaylandLink&, std::uint32_t, PCSZ) { return FALSE; }
BOOL XwaylandInvalidateRect(XwaylandLink&, std::uint32_t, const RECTL*, BOOL) { return FALSE; }
BOOL XwaylandPostMsg(XwaylandLink&, std::uint32_t, ULONG, MPARAM, MPARAM) { return FALSE; }
void CloseXwaylandLink(XwaylandLink&) {}

#endif
