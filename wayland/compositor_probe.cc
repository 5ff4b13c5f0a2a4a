// The compositor's globals through libwayland-client: get_registry and a
// bounded round trip, so that a compositor that accepts the connection and
// never answers cannot hold the run.
#include "compositor_probe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sway_ipc.h"
#include "wayland_roundtrip.h"

namespace {

struct Listing {
  bool foreignToplevel = false;
};

void Global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, "zwlr_foreign_toplevel_manager_v1") == 0) static_cast<Listing*>(data)->foreignToplevel = true;
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

bool IsSocket(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The server's process of the socket at path, 0 when it does not answer.
std::uint32_t ServerOf(const std::string& path) {
  std::string error;
  int fd = IpcConnect(path, &error);
  if (fd < 0) return 0;
  std::uint32_t pid = SocketPeerPid(fd);
  close(fd);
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
  errno = 0;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    int fault = errno;
    *reason = fault == ENOENT ? "no compositor's socket is there"
              : fault == ECONNREFUSED ? "no compositor answers there (Connection refused)"
                                      : std::string("it cannot be reached (") + std::strerror(fault ? fault : EIO) + ")";
    return false;
  }
  std::uint32_t uid = 0;
  offer->pid = SocketPeerPid(wl_display_get_fd(display), &uid);

  // sway's IPC: SWAYSOCK when its server is this compositor; else the
  // socket that sway names after its user and process.
  const char* swaysock = std::getenv("SWAYSOCK");
  if (swaysock && *swaysock && IsSocket(swaysock)) {
    std::uint32_t server = ServerOf(swaysock);
    if (server != 0 && (offer->pid == 0 || server == offer->pid)) offer->swaySocket = swaysock;
  }
  if (offer->swaySocket.empty() && offer->pid != 0 && runtime && *runtime) {
    std::string path = std::string(runtime) + "/sway-ipc." + std::to_string(uid) + "." + std::to_string(offer->pid) + ".sock";
    if (IsSocket(path) && ServerOf(path) == offer->pid) offer->swaySocket = path;
  }
  // With sway's IPC found, its own answer (bounded) shows that the
  // compositor lives; the registry is asked only without it.
  bool answered = true;
  if (offer->swaySocket.empty()) {
    Listing listing;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &listing);
    answered = BoundedRoundtrip(display, reason);
    wl_registry_destroy(registry);
    offer->foreignToplevel = listing.foreignToplevel;
  }
  wl_display_disconnect(display);
  if (!answered) return false;
  return true;
}
