// The Wayland tests' own reader of wlr-foreign-toplevel-management, which
// shares no code with the backend: it lists every toplevel that the
// compositor announces, one line each, and exits.
//
//   wayland_toplevel_lister
//
// prints "toplevel N app_id=ID title=HEX states=LIST parent=N|-" with N
// counted from 0 in the order announced, the title's bytes in hexadecimal
// and the states among maximized, minimized, activated, fullscreen.
#include <unistd.h>

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

// Builds a list of toplevels from Wayland events, then prints it. main's first roundtrip lets
// OnGlobal bind the manager; the later ones bring a handle per toplevel through OnToplevel and its
// details through the kEntryListener callbacks. Those callbacks only store into the Entry passed
// as listener data, so nothing is printed until main has finished its roundtrips.
struct Entry {
  zwlr_foreign_toplevel_handle_v1* handle;
  std::string appId, title, states;
  zwlr_foreign_toplevel_handle_v1* parent = nullptr;
  bool closed = false;
};

std::vector<Entry*> g_entries;
zwlr_foreign_toplevel_manager_v1* g_manager = nullptr;

Entry* E(void* data) { return static_cast<Entry*>(data); }

// Each event replaces the stored value, so the last title received is the one printed.
void OnTitle(void* d, zwlr_foreign_toplevel_handle_v1*, const char* t) { E(d)->title = t; }
void OnAppId(void* d, zwlr_foreign_toplevel_handle_v1*, const char* a) { E(d)->appId = a; }
// Unused events still need a function, because libwayland aborts on an event whose listener slot
// is null.
void OnEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OnLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
// The array's size is in bytes, with four per state, so 8 bytes holding 0 and 2 become
// "maximized,activated". A value of 4 or more becomes "?", and an empty array clears the list.
void OnState(void* d, zwlr_foreign_toplevel_handle_v1*, wl_array* a) {
  static const char* const names[] = {"maximized", "minimized", "activated", "fullscreen"};
  std::string s;
  for (std::size_t i = 0; i < a->size / 4; ++i) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<char*>(a->data) + 4 * i, 4);
    s += (s.empty() ? "" : ",") + std::string(v < 4 ? names[v] : "?");
  }
  E(d)->states = s;
}
void OnDone(void*, zwlr_foreign_toplevel_handle_v1*) {}
// Only marks the entry: its handle stays a live proxy with this entry as listener data until main
// destroys both.
void OnClosed(void* d, zwlr_foreign_toplevel_handle_v1*) { E(d)->closed = true; }
void OnParent(void* d, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1* p) { E(d)->parent = p; }
const zwlr_foreign_toplevel_handle_v1_listener kEntryListener = {OnTitle, OnAppId, OnEnter, OnLeave,
                                                                 OnState, OnDone, OnClosed, OnParent};

void OnToplevel(void*, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* h) {
  // Allocated singly so that the address given to the listener stays valid when g_entries grows.
  Entry* e = new Entry{h, "", "", "", nullptr, false};
  g_entries.push_back(e);
  zwlr_foreign_toplevel_handle_v1_add_listener(h, &kEntryListener, e);
}
void OnFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}
const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {OnToplevel, OnFinished};

void OnGlobal(void*, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    // Capped at 3 because kEntryListener has slots up to the parent event of that version. A
    // compositor offering less sends no parent, which prints as "-".
    g_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(r, name, &zwlr_foreign_toplevel_manager_v1_interface, version < 3 ? version : 3));
    zwlr_foreign_toplevel_manager_v1_add_listener(g_manager, &kManagerListener, nullptr);
  }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main() {
  // A compositor that stops answering must not hold the test.
  alarm(10);
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wayland_toplevel_lister: no compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (!g_manager) {
    std::fprintf(stderr, "wayland_toplevel_lister: no wlr-foreign-toplevel-management\n");
    return 1;
  }
  // The bind goes out only now, and this roundtrip brings the toplevels it causes to be announced;
  // the next collects what was sent after this one's answer.
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);
  // The live toplevels, numbered as printed, so that a parent's number is its line's.
  std::vector<Entry*> live;
  for (Entry* e : g_entries)
    if (!e->closed) live.push_back(e);
  for (std::size_t n = 0; n < live.size(); ++n) {
    Entry* e = live[n];
    std::string hex;
    // Unsigned, so that bytes above 0x7F are not sign-extended: C3 A9 gives "c3a9".
    for (unsigned char c : e->title) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    // Stays "-" without a parent, or when the parent has closed and so is not in live.
    std::string parent = "-";
    for (std::size_t i = 0; i < live.size(); ++i)
      if (e->parent && live[i]->handle == e->parent) parent = std::to_string(i);
    std::printf("toplevel %zu app_id=%s title=%s states=%s parent=%s\n", n, e->appId.c_str(), hex.c_str(),
                e->states.c_str(), parent.c_str());
  }
  // Goes through g_entries, not live, to release closed toplevels too, and before the disconnect,
  // which proxies must not outlive.
  for (Entry* e : g_entries) {
    zwlr_foreign_toplevel_handle_v1_destroy(e->handle);
    delete e;
  }
  zwlr_foreign_toplevel_manager_v1_destroy(g_manager);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
