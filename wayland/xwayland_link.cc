// The X11 backend's connection to the compositor's Xwayland, opened once
// per run when first needed, and what goes through it.
#include "xwayland_link.h"

#ifdef TEMBRIAL_WAYLAND_X11
#include <sys/socket.h>

#include <charconv>
#include <fstream>
#include <string>

#include "x11_connection.h"
#include "x11_ops.h"
#endif

#ifdef TEMBRIAL_WAYLAND_X11
namespace {

enum class Link { kUnasked, kOpen, kNone };
Link g_link = Link::kUnasked;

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
bool Open(std::uint32_t compositorPid) {
  if (g_link != Link::kUnasked) return g_link == Link::kOpen;
  g_link = Link::kNone;
  ERRORID id = 0;
  std::string message;
  if (compositorPid == 0 || !OpenDisplay(&id, &message)) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  int fd = xcb_get_file_descriptor(Xd().c);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0 ||
      ((std::uint32_t)peer.pid != compositorPid && ParentOf((std::uint32_t)peer.pid) != compositorPid)) {
    CloseDisplay();
    return false;
  }
  g_link = Link::kOpen;
  return true;
}

}  // namespace

bool X11WindowTakesClose(std::uint32_t xWindow, std::uint32_t compositorPid) {
  if (xWindow == 0 || !Open(compositorPid)) return false;
  PropertyAnswer protocols;
  AskProperty(&protocols, xWindow, Xd().ewmh.WM_PROTOCOLS, 32);
  for (std::uint32_t atom : PropertyValues(&protocols))
    if (atom == Xd().atoms.wmDeleteWindow) return true;
  return false;
}

bool ShowX11MessageBox(std::uint32_t compositorPid, PCSZ text, PCSZ caption, ULONG idWindow, ULONG flStyle,
                       ULONG* answer) {
  if (!Open(compositorPid)) return false;
  // The box has no owner among the X windows: PM's handles here are sway's.
  *answer = X11MessageBox(HWND_DESKTOP, HWND_DESKTOP, text, caption, idWindow, flStyle);
  return true;
}

bool XwaylandReached(std::uint32_t compositorPid) { return Open(compositorPid); }

BOOL XwaylandSetWindowText(std::uint32_t xWindow, PCSZ text) { return X11SetWindowText(HandleOf(xWindow), text); }

BOOL XwaylandInvalidateRect(std::uint32_t xWindow, const RECTL* rect, BOOL children) {
  return X11InvalidateRect(HandleOf(xWindow), rect, children);
}

BOOL XwaylandPostMsg(std::uint32_t xWindow, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return X11PostMsg(HandleOf(xWindow), msg, mp1, mp2);
}

void CloseXwaylandLink() {
  if (g_link == Link::kOpen) CloseDisplay();
  g_link = Link::kUnasked;
}

#else

bool X11WindowTakesClose(std::uint32_t, std::uint32_t) { return false; }
bool ShowX11MessageBox(std::uint32_t, PCSZ, PCSZ, ULONG, ULONG, ULONG*) { return false; }
bool XwaylandReached(std::uint32_t) { return false; }
BOOL XwaylandSetWindowText(std::uint32_t, PCSZ) { return FALSE; }
BOOL XwaylandInvalidateRect(std::uint32_t, const RECTL*, BOOL) { return FALSE; }
BOOL XwaylandPostMsg(std::uint32_t, ULONG, MPARAM, MPARAM) { return FALSE; }
void CloseXwaylandLink() {}

#endif
