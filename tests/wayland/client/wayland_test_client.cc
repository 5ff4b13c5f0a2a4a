// The Wayland test client: xdg-shell toplevels with the titles and app ids
// that the command line gives (in any bytes), each drawn as a plain shm
// buffer. It prints "window NAME" once a window is configured and drawn,
// "ready" once all are, and logs to its log file every configure (size and
// states), every close request and each window it destroys on one, so that
// a test can tell a close request from a killed client.
//
//   wayland_test_client [--log FILE] [--parent CHILD PARENT ...] NAME TITLE APPID [NAME TITLE APPID ...]
//
// --parent makes the window named CHILD a child of the one named PARENT.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "xdg-shell-client-protocol.h"

namespace {

// One toplevel and its protocol objects. The pointers are null once DestroyWindow has run, but the
// struct itself stays in g_windows until main ends.
struct Window {
  std::string name, title, appId;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_buffer* buffer = nullptr;
  int width = 0, height = 0;          // the size asked for by the last configure, 0: ours
  // The size of the present buffer; SurfaceConfigure draws a new one only when the size asked for
  // differs.
  int drawnWidth = 0, drawnHeight = 0;
  // Set at the first drawing and not cleared by a close, so a window closed early does not hold
  // back "ready".
  bool shown = false;
};

// The three globals are set by Global during main's first roundtrip; one still null after it was
// not offered by the compositor.
wl_compositor* g_compositor = nullptr;
wl_shm* g_shm = nullptr;
xdg_wm_base* g_wmBase = nullptr;
std::vector<Window*> g_windows;
FILE* g_log = nullptr;
// Written by the signal handler and read by the main loop, hence the type.
volatile std::sig_atomic_t g_stop = 0;

void Log(const std::string& line) {
  if (!g_log) return;
  std::fprintf(g_log, "%s\n", line.c_str());
  // Flushed line by line, so that a test can read the log while the client still runs.
  std::fflush(g_log);
}

// A buffer of width x height in one colour, from a memory file of its own.
wl_buffer* MakeBuffer(int width, int height) {
  // Four bytes to a pixel: 320 x 240 gives a stride of 1280 and a size of 307200 bytes.
  int stride = width * 4, size = stride * height;
  int fd = memfd_create("tembrial-test-buffer", MFD_CLOEXEC);
  // A new memory file is empty, so it must be given its size before it is mapped and written.
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  void* data = mmap(nullptr, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  std::uint32_t* pixels = static_cast<std::uint32_t*>(data);
  // The top byte is alpha, here 0xFF, so the window is opaque.
  for (int i = 0; i < width * height; ++i) pixels[i] = 0xFF3060A0;
  // The mapping is needed only for filling; the pixels stay in the memory file.
  munmap(data, (size_t)size);
  wl_shm_pool* pool = wl_shm_create_pool(g_shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
  // The buffer keeps the pool's memory alive on the compositor's side, so the pool and our
  // descriptor can go at once.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// A client that leaves pings unanswered may be treated as hung by the compositor.
void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {Ping};

// Called once for each global on offer; interfaces other than these three are ignored. xdg_wm_base
// is bound at version 1, which limits the toplevel events to configure and close.
void Global(void*, wl_registry* registry, std::uint32_t id, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, wl_compositor_interface.name) == 0)
    g_compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, id, &wl_compositor_interface, 4));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    g_shm = static_cast<wl_shm*>(wl_registry_bind(registry, id, &wl_shm_interface, 1));
  else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    g_wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, id, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(g_wmBase, &kWmBaseListener, nullptr);
  }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// Only notes the size and logs it with the states, as in "configure NAME 0 0 activated". The
// drawing waits for the xdg_surface configure that completes the sequence.
void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array* states) {
  Window* w = static_cast<Window*>(data);
  w->width = width;
  w->height = height;
  std::string line = "configure " + w->name + " " + std::to_string(width) + " " + std::to_string(height);
  static const char* const names[] = {"", "maximized", "fullscreen", "resizing", "activated"};
  // The array's size is in bytes, so the end is compared through char pointers. States above 4 are
  // logged as numbers.
  for (std::uint32_t* s = static_cast<std::uint32_t*>(states->data);
       (const char*)s < static_cast<const char*>(states->data) + states->size; ++s)
    line += std::string(" ") + (*s < 5 ? names[*s] : std::to_string(*s).c_str());
  Log(line);
}

// The order matters: xdg-shell wants the role object destroyed before its xdg_surface, and that
// before the wl_surface. Nulling the pointers lets main call this again for a window already
// closed.
void DestroyWindow(Window* w) {
  if (w->toplevel) xdg_toplevel_destroy(w->toplevel);
  if (w->xdgSurface) xdg_surface_destroy(w->xdgSurface);
  if (w->surface) wl_surface_destroy(w->surface);
  if (w->buffer) wl_buffer_destroy(w->buffer);
  w->toplevel = nullptr;
  w->xdgSurface = nullptr;
  w->surface = nullptr;
  w->buffer = nullptr;
}

// A close request: logged, and the window goes as a program's would; the process stays.
void ToplevelClose(void* data, xdg_toplevel*) {
  Window* w = static_cast<Window*>(data);
  Log("close " + w->name);
  // Only the protocol objects go; main still owns w and deletes it at the end.
  DestroyWindow(w);
  Log("destroyed " + w->name);
}
// Events of later versions than the one bound; never sent.
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

// Acknowledges the configure first, so that the commit below counts as the answer to it. A
// dimension of 0 leaves the choice to the client: 800 x 0 is drawn as 800 x 240.
void SurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  Window* w = static_cast<Window*>(data);
  xdg_surface_ack_configure(surface, serial);
  int width = w->width > 0 ? w->width : 320, height = w->height > 0 ? w->height : 240;
  // A configure that changes only the states reuses the buffer.
  if (width != w->drawnWidth || height != w->drawnHeight || !w->buffer) {
    if (w->buffer) wl_buffer_destroy(w->buffer);
    w->buffer = MakeBuffer(width, height);
    w->drawnWidth = width;
    w->drawnHeight = height;
  }
  wl_surface_attach(w->surface, w->buffer, 0, 0);
  wl_surface_damage(w->surface, 0, 0, width, height);
  wl_surface_commit(w->surface);
  if (!w->shown) {
    w->shown = true;
    std::printf("window %s\n", w->name.c_str());
    std::fflush(stdout);
  }
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

// Sets the flag and nothing more, as little else is allowed in a signal handler; the main loop
// does the cleaning up.
void Stop(int) { g_stop = 1; }

}  // namespace

// Returns 2 for wrong arguments, 1 when there is no usable compositor, and 0 once the event loop
// has been left.
int main(int argc, char** argv) {
  int first = 1;
  std::vector<std::pair<std::string, std::string>> parents;  // child, parent
  // Options must come before the first NAME; an unknown one ends the loop and is then counted with
  // the triplets.
  while (first + 2 < argc && std::strncmp(argv[first], "--", 2) == 0) {
    if (std::strcmp(argv[first], "--log") == 0) {
      g_log = std::fopen(argv[first + 1], "a");
      first += 2;
    } else if (std::strcmp(argv[first], "--parent") == 0 && first + 3 < argc) {
      parents.emplace_back(argv[first + 1], argv[first + 2]);
      first += 3;
    } else {
      break;
    }
  }
  if ((argc - first) % 3 != 0 || argc == first) {
    std::fprintf(stderr,
                 "usage: wayland_test_client [--log FILE] [--parent CHILD PARENT ...] NAME TITLE APPID [NAME TITLE APPID ...]\n");
    return 2;
  }
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wayland_test_client: no compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  // Waits until the compositor has announced its globals; without it the check below would find
  // all three null.
  wl_display_roundtrip(display);
  if (!g_compositor || !g_shm || !g_wmBase) {
    std::fprintf(stderr, "wayland_test_client: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  for (int i = first; i < argc; i += 3) {
    // Allocated singly because the listeners keep this pointer, which must stay valid while
    // g_windows grows.
    Window* w = new Window;
    w->name = argv[i];
    w->title = argv[i + 1];
    w->appId = argv[i + 2];
    w->surface = wl_compositor_create_surface(g_compositor);
    w->xdgSurface = xdg_wm_base_get_xdg_surface(g_wmBase, w->surface);
    xdg_surface_add_listener(w->xdgSurface, &kSurfaceListener, w);
    w->toplevel = xdg_surface_get_toplevel(w->xdgSurface);
    xdg_toplevel_add_listener(w->toplevel, &kToplevelListener, w);
    xdg_toplevel_set_title(w->toplevel, w->title.c_str());
    xdg_toplevel_set_app_id(w->toplevel, w->appId.c_str());
    g_windows.push_back(w);
  }
  auto named = [](const std::string& name) -> Window* {
    for (Window* w : g_windows)
      if (w->name == name) return w;
    return nullptr;
  };
  // Resolved only after all windows exist, so a child may be named before its parent on the
  // command line.
  for (const auto& [child, parent] : parents) {
    Window *c = named(child), *p = named(parent);
    if (!c || !p) {
      std::fprintf(stderr, "wayland_test_client: --parent names no window\n");
      return 2;
    }
    xdg_toplevel_set_parent(c->toplevel, p->toplevel);
  }
  // This first commit carries no buffer: it asks for the initial configure, before which xdg-shell
  // forbids attaching one. Titles and parents are already set by then.
  for (Window* w : g_windows) wl_surface_commit(w->surface);
  bool ready = false;
  while (!g_stop) {
    if (!ready) {
      ready = true;
      // True only when every window has been drawn once; after that the flag stays set and "ready"
      // is not printed again.
      for (Window* w : g_windows) ready = ready && w->shown;
      if (ready) {
        std::printf("ready\n");
        std::fflush(stdout);
      }
    }
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    // Queued requests must be sent before sleeping, or the compositor might never send the event
    // waited for.
    wl_display_flush(display);
    pollfd p = {wl_display_get_fd(display), POLLIN, 0};
    // The 200 ms limit bounds the delay when a signal arrives between the test of g_stop and the
    // poll.
    if (poll(&p, 1, 200) > 0) {
      if (wl_display_read_events(display) < 0) break;
    } else {
      // A prepared read must be either carried out or cancelled; a timeout or an interrupted poll
      // takes this way.
      wl_display_cancel_read(display);
    }
    // The listeners for events just read run here, on this thread, so the windows need no locking.
    if (wl_display_dispatch_pending(display) < 0) break;
  }
  Log("exit");
  // The objects belong to the display connection, so they are destroyed before it is closed.
  for (Window* w : g_windows) {
    DestroyWindow(w);
    delete w;
  }
  wl_display_disconnect(display);
  return 0;
}
