// The connection is made as libwayland-client makes it, without it: a run on
// sway needs no more than the compositor's process, the globals of a
// compositor without sway's IPC are read on this same connection
// (registry_wire.h), and libwayland (the part of the backend in wlr_part.h)
// is loaded only when the compositor offers wlr-foreign-toplevel-management.
#include "compositor_probe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "registry_wire.h"
#include "sway_ipc.h"
#include "wayland_roundtrip.h"
#include "wlr_part.h"

namespace {

// The compositor's socket, connected as libwayland-client's
// wl_display_connect does: the descriptor that WAYLAND_SOCKET hands on
// (taken once: the variable is removed), else WAYLAND_DISPLAY, a path or a
// name in XDG_RUNTIME_DIR. -1 with errno set when it cannot be.
int ConnectDisplay(const std::string& display, const char* runtime) {
  if (const char* given = std::getenv("WAYLAND_SOCKET")) {
    int saved = errno;
    errno = 0;
    char* end = nullptr;
    long fd = std::strtol(given, &end, 10);
    if (errno != 0 || end == given || *end != 0) return -1;
    if (fd < 0 || fd > INT32_MAX) {
      errno = EBADF;
      return -1;
    }
    errno = saved;
    int flags = fcntl((int)fd, F_GETFD);
    if (flags == -1 && errno == EBADF) return -1;
    if (flags != -1) fcntl((int)fd, F_SETFD, flags | FD_CLOEXEC);
    unsetenv("WAYLAND_SOCKET");
    return (int)fd;
  }
  std::string path = display[0] == '/' ? display : std::string(runtime) + "/" + display;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t size = (socklen_t)(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), size) != 0) {
    int fault = errno;
    close(fd);
    errno = fault;
    return -1;
  }
  return fd;
}

bool IsSocket(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The server's process of the socket at path, 0 when it does not answer;
// the connection is kept in *kept when that server is the one wanted
// (wanted 0: any), so that the run uses it rather than connecting again.
std::uint32_t ServerOf(const std::string& path, std::uint32_t wanted, int* kept) {
  std::string error;
  int fd = IpcConnect(path, &error);
  if (fd < 0) return 0;
  std::uint32_t pid = SocketPeerPid(fd);
  if (pid != 0 && (wanted == 0 || pid == wanted)) *kept = fd;
  else close(fd);
  return pid;
}

}  // namespace

bool ProbeCompositor(CompositorOffer* offer, std::string* reason) {
  *offer = CompositorOffer();
  const char* name = std::getenv("WAYLAND_DISPLAY");
  offer->display = name ? name : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // libwayland would say this on standard error; the run's line says it instead.
  if (offer->display.empty() || (offer->display[0] != '/' && (!runtime || !*runtime))) {
    *reason = offer->display.empty() ? "WAYLAND_DISPLAY is not set" : "XDG_RUNTIME_DIR is not set";
    return false;
  }
  // sway's IPC at SWAYSOCK is asked for the tree at once, before the
  // compositor is found, so that sway builds it meanwhile; it is taken only
  // when that socket's server is this compositor.
  const char* swaysock = std::getenv("SWAYSOCK");
  int early = -1;
  bool earlyAsked = false;
  if (swaysock && *swaysock && IsSocket(swaysock)) {
    std::string error;
    early = IpcConnect(swaysock, &error);
    if (early >= 0) earlyAsked = IpcSend(early, kIpcGetTree, "", &error);
  }
  errno = 0;
  int fd = ConnectDisplay(offer->display, runtime);
  if (fd < 0) {
    int fault = errno;
    if (early >= 0) close(early);
    *reason = fault == ENOENT ? "no compositor's socket is there"
              : fault == ECONNREFUSED ? "no compositor answers there (Connection refused)"
                                      : std::string("it cannot be reached (") + std::strerror(fault ? fault : EIO) + ")";
    return false;
  }
  std::uint32_t uid = 0;
  offer->pid = SocketPeerPid(fd, &uid);

  // sway's IPC: SWAYSOCK when its server is this compositor; else the
  // socket that sway names after its user and process.
  if (early >= 0) {
    std::uint32_t server = SocketPeerPid(early);
    if (server != 0 && (offer->pid == 0 || server == offer->pid)) {
      offer->swaySocket = swaysock;
      offer->swayConnection = early;
      offer->treeAsked = earlyAsked;
    } else {
      close(early);
    }
  }
  if (offer->swaySocket.empty() && offer->pid != 0 && runtime && *runtime) {
    std::string path = std::string(runtime) + "/sway-ipc." + std::to_string(uid) + "." + std::to_string(offer->pid) + ".sock";
    if (IsSocket(path) && ServerOf(path, offer->pid, &offer->swayConnection) == offer->pid) offer->swaySocket = path;
  }
  // With sway's IPC found, its own answer (bounded) shows that the
  // compositor lives; the registry is asked only without it.
  if (!offer->swaySocket.empty()) {
    close(fd);
    return true;
  }
  if (!ReadRegistry(fd, kRoundtripTimeoutMs, &offer->foreignToplevel, reason)) return false;
  // Only the wlr-foreign-toplevel path speaks through libwayland: its part is loaded for it alone.
  return !offer->foreignToplevel || LoadWlrPart(reason) != nullptr;
}
