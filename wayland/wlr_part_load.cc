// Loading the Wayland backend's libwayland part (wlr_part.h).
#include "wlr_part.h"

#ifdef TEMBRIAL_WAYLAND_WLR_MODULE
#include <dlfcn.h>

#include "path_text.h"
#endif

namespace {

const WlrPart* g_part = nullptr;
bool g_tried = false;
std::string g_why;

#ifdef TEMBRIAL_WAYLAND_WLR_MODULE
// The part's module lies beside the backend's own, found from the address of
// this very function (a build folder and an installed one alike).
const WlrPart* Load(std::string* why) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Load), &info) || !info.dli_fname) {
    *why = "the Wayland backend's own module cannot be found";
    return nullptr;
  }
  std::string path = info.dli_fname;
  std::size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "tembrial-wayland-wlr.so";
  // Every symbol bound now, so that a missing one fails here.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = module ? reinterpret_cast<const WlrPart* (*)()>(dlsym(module, "TembrialWaylandWlrPart")) : nullptr;
  if (!entry) {
    const char* error = dlerror();
    std::string reason = error ? error : "unknown error";
    // The loader's message starts with the path that the message names already.
    if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
    *why = FileMessage("the Wayland backend's part ", path, " cannot be loaded: " + reason);
    return nullptr;
  }
  return entry();
}
#else
// Linked into the program: the table is at hand.
const WlrPart* Load(std::string*) { return TembrialWaylandWlrPart(); }
#endif

}  // namespace

const WlrPart* LoadWlrPart(std::string* why) {
  if (!g_tried) {
    g_tried = true;
    g_part = Load(&g_why);
  }
  if (!g_part) *why = g_why;
  return g_part;
}

const WlrPart* LoadedWlrPart() { return g_part; }
