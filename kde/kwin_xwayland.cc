// The X11 backend's connection to KWin's Xwayland, opened once per run at
// the first X11 window that needs it.
#include "kwin_xwayland.h"

#include "kde_errors.h"

#ifdef TEMBRIAL_KDE_X11
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "x11_ops.h"
#include "x11_run.h"

namespace {

using XLink = KwinXLink::State;

// The X11 backend's run of the link.
X11Run& X11(KwinXLink& link) { return static_cast<X11Run&>(*link.x11); }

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

// Opens DISPLAY when its server is KWin's Xwayland: the socket's peer is
// KWin itself (it listens for Xwayland) or Xwayland as KWin's child.
bool Open(KwinXLink& link, std::uint32_t kwinPid) {
  if (link.state != XLink::kUnasked) return link.state == XLink::kOpen;
  link.state = XLink::kNone;
  ERRORID id = 0;
  std::string message;
  auto run = std::make_unique<X11Run>();
  if (kwinPid == 0 || !OpenDisplay(run->display, &id, &message)) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  int fd = xcb_get_file_descriptor(run->display.c);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0 ||
      ((std::uint32_t)peer.pid != kwinPid && ParentOf((std::uint32_t)peer.pid) != kwinPid)) {
    CloseDisplay(run->display);
    return false;
  }
  link.x11 = std::move(run);
  link.state = XLink::kOpen;
  return true;
}

}  // namespace

bool KwinX11TakesClose(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid) {
  if (xWindow == 0 || !Open(link, kwinPid)) return false;
  X11Display& d = X11(link).display;
  PropertyAnswer protocols;
  AskProperty(d, &protocols, xWindow, d.ewmh.WM_PROTOCOLS, 32);
  for (std::uint32_t atom : PropertyValues(&protocols))
    if (atom == d.atoms.wmDeleteWindow) return true;
  return false;
}

bool KwinXwaylandSetText(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid, PCSZ text) {
  if (!Open(link, kwinPid)) {
    RecordKdeError(kErrKdeNoXwayland);
    return false;
  }
  return X11SetWindowText(X11(link), HandleOf(X11(link), xWindow), text) != FALSE;
}

bool KwinXwaylandInvalidate(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid) {
  if (!Open(link, kwinPid)) {
    RecordKdeError(kErrKdeNoXwayland);
    return false;
  }
  return X11InvalidateRect(X11(link), HandleOf(X11(link), xWindow), nullptr, TRUE) != FALSE;
}

bool KwinXwaylandPost(KwinXLink& link, std::uint32_t xWindow, std::uint32_t kwinPid, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!Open(link, kwinPid)) {
    RecordKdeError(kErrKdeNoXwayland);
    return false;
  }
  return X11PostMsg(X11(link), HandleOf(X11(link), xWindow), msg, mp1, mp2) != FALSE;
}

void CloseKwinXwayland(KwinXLink& link) {
  if (link.state == XLink::kOpen) {
    X11Display& d = X11(link).display;
    // A round trip, so that the server has taken every change before the connection goes.
    free(xcb_get_input_focus_reply(d.c, xcb_get_input_focus(d.c), nullptr));
    CloseDisplay(d);
  }
  link.x11.reset();
  link.state = XLink::kUnasked;
}

#else

bool KwinX11TakesClose(KwinXLink&, std::uint32_t, std::uint32_t) { return false; }
bool KwinXwaylandSetText(KwinXLink&, std::uint32_t, std::uint32_t, PCSZ) {
  RecordKdeError(kErrKdeNoNewTitle, "this program has no X11 backend");
  return false;
}
bool KwinXwaylandInvalidate(KwinXLink&, std::uint32_t, std::uint32_t) {
  RecordKdeError(kErrKdeNoMessages, "this program has no X11 backend");
  return false;
}
bool KwinXwaylandPost(KwinXLink&, std::uint32_t, std::uint32_t, ULONG, MPARAM, MPARAM) {
  RecordKdeError(kErrKdeNoMessages, "this program has no X11 backend");
  return false;
}
void CloseKwinXwayland(KwinXLink&) {}

#endif
