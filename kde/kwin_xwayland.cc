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

#include "x11_connection.h"
#include "x11_desktop.h"
#include "x11_ops.h"

namespace {

enum class XLink { kUnasked, kOpen, kNone };
XLink g_link = XLink::kUnasked;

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
bool Open(std::uint32_t kwinPid) {
  if (g_link != XLink::kUnasked) return g_link == XLink::kOpen;
  g_link = XLink::kNone;
  ERRORID id = 0;
  std::string message;
  if (kwinPid == 0 || !OpenDisplay(&id, &message)) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  int fd = xcb_get_file_descriptor(Xd().c);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0 ||
      ((std::uint32_t)peer.pid != kwinPid && ParentOf((std::uint32_t)peer.pid) != kwinPid)) {
    CloseDisplay();
    return false;
  }
  g_link = XLink::kOpen;
  return true;
}

}  // namespace

bool KwinX11TakesClose(std::uint32_t xWindow, std::uint32_t kwinPid) {
  if (xWindow == 0 || !Open(kwinPid)) return false;
  PropertyAnswer protocols;
  AskProperty(&protocols, xWindow, Xd().ewmh.WM_PROTOCOLS, 32);
  for (std::uint32_t atom : PropertyValues(&protocols))
    if (atom == Xd().atoms.wmDeleteWindow) return true;
  return false;
}

bool KwinXwaylandReached(std::uint32_t kwinPid) { return Open(kwinPid); }

bool KwinXwaylandSetText(std::uint32_t xWindow, std::uint32_t kwinPid, PCSZ text) {
  if (!Open(kwinPid)) {
    RecordKdeError(kErrKdeNoXwayland);
    return false;
  }
  return X11SetWindowText(HandleOf(xWindow), text) != FALSE;
}

bool KwinXwaylandInvalidate(std::uint32_t xWindow, std::uint32_t kwinPid) {
  if (!Open(kwinPid)) {
    RecordKdeError(kErrKdeNoXwayland);
    return false;
  }
  return X11InvalidateRect(HandleOf(xWindow), nullptr, TRUE) != FALSE;
}

bool KwinXwaylandPost(std::uint32_t xWindow, std::uint32_t kwinPid, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!Open(kwinPid)) {
    RecordKdeError(kErrKdeNoXwayland);
    return false;
  }
  return X11PostMsg(HandleOf(xWindow), msg, mp1, mp2) != FALSE;
}

void CloseKwinXwayland() {
  if (g_link == XLink::kOpen) {
    // A round trip, so that the server has taken every change before the connection goes.
    free(xcb_get_input_focus_reply(Xd().c, xcb_get_input_focus(Xd().c), nullptr));
    ForgetDesktop();
    CloseDisplay();
  }
  g_link = XLink::kUnasked;
}

#else

bool KwinX11TakesClose(std::uint32_t, std::uint32_t) { return false; }
bool KwinXwaylandReached(std::uint32_t) { return false; }
bool KwinXwaylandSetText(std::uint32_t, std::uint32_t, PCSZ) {
  RecordKdeError(kErrKdeNoNewTitle, "this program has no X11 backend");
  return false;
}
bool KwinXwaylandInvalidate(std::uint32_t, std::uint32_t) {
  RecordKdeError(kErrKdeNoMessages, "this program has no X11 backend");
  return false;
}
bool KwinXwaylandPost(std::uint32_t, std::uint32_t, ULONG, MPARAM, MPARAM) {
  RecordKdeError(kErrKdeNoMessages, "this program has no X11 backend");
  return false;
}
void CloseKwinXwayland() {}

#endif
