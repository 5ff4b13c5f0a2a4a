// Finding the X11 backend's Xwayland operations (xwayland_peer.h).
#include "xwayland_peer.h"

#include <cstdlib>

#ifdef TEMBRIAL_X11_IS_MODULE
#include <dlfcn.h>

#include "backend_registry.h"
#endif

namespace {

const XwaylandPeer* g_peer = nullptr;
bool g_tried = false;

#ifdef TEMBRIAL_X11_IS_MODULE
// The entry of the X11 backend's module, loaded through the seam as for a
// run on X11 (the seam knows where modules are); the module is asked by
// name for it, found from the address of its table.
const XwaylandPeer* Load() {
  const PmBackend* x11 = FindPmBackend("x11");
  Dl_info info{};
  if (!x11 || !dladdr(x11, &info) || !info.dli_fname) return nullptr;
  // Already loaded: this only hands back its handle (and counts one more use, kept for the run's life).
  void* module = dlopen(info.dli_fname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!module) return nullptr;
  auto entry = reinterpret_cast<const XwaylandPeer* (*)()>(dlsym(module, "TembrialXwaylandPeer"));
  return entry ? entry() : nullptr;
}
#else
// Linked into the program: the table is at hand.
const XwaylandPeer* Load() { return TembrialXwaylandPeer(); }
#endif

}  // namespace

const XwaylandPeer* ReachXwaylandPeer(std::uint32_t compositorPid) {
  // Without these the X11 backend could not reach the compositor's Xwayland anyway.
  const char* display = std::getenv("DISPLAY");
  if (compositorPid == 0 || !display || !*display) return nullptr;
  if (!g_tried) {
    g_tried = true;
    g_peer = Load();
  }
  return g_peer;
}

const XwaylandPeer* LoadedXwaylandPeer() { return g_peer; }
