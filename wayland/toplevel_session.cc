// The Wayland connection of a run on wlr-foreign-toplevel-management: the
// manager and a seat bound from the registry, then round trips (bounded)
// until every announced toplevel has sent its first "done".
#include "toplevel_session.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "error_record.h"
#include "wayland_errors.h"
#include "wayland_roundtrip.h"
#include "wayland_text.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

// The first handle of a run; handles do not last from run to run.
constexpr HWND kFirstHandle = 0x00000101;
// Round trips that the first listing may take: the bind's answer, then the toplevels' own events.
constexpr int kListingTrips = 4;
// Round trips that a state request may take before it counts as ignored.
constexpr int kStateTrips = 2;

Toplevel* Of(void* data) { return static_cast<Toplevel*>(data); }

void Title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) { Of(data)->title = RepairUtf8(title ? title : ""); }
void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* id) { Of(data)->appId = id ? id : ""; }
void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void State(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
  Toplevel* t = Of(data);
  t->maximized = t->minimized = t->activated = t->fullscreen = false;
  const std::uint32_t* s = static_cast<const std::uint32_t*>(states->data);
  for (std::size_t i = 0; i < states->size / sizeof *s; ++i) {
    if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED) t->maximized = true;
    if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) t->minimized = true;
    if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->activated = true;
    if (s[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) t->fullscreen = true;
  }
}
void Done(void*, zwlr_foreign_toplevel_handle_v1*) {}
void Closed(void* data, zwlr_foreign_toplevel_handle_v1*) { Of(data)->closed = true; }
void Parent(void* data, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1* parent) { Of(data)->parent = parent; }
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {Title, AppId, OutputEnter, OutputLeave,
                                                                  State, Done, Closed, Parent};

// The run that bound the manager (the listeners' data).
ToplevelRun& RunOf(void* data) { return *static_cast<ToplevelRun*>(data); }

void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* object) {
  ToplevelRun& run = RunOf(data);
  Toplevel* t = new Toplevel;
  t->object = object;
  t->handle = kFirstHandle + (HWND)run.toplevels.size();
  run.toplevels.push_back(t);
  zwlr_foreign_toplevel_handle_v1_add_listener(object, &kHandleListener, t);
}
void Finished(void*, zwlr_foreign_toplevel_manager_v1*) {}
const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {NewToplevel, Finished};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  ToplevelRun& s = RunOf(data);
  if (!s.manager && std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    s.version = std::min<std::uint32_t>(version, 3);
    s.manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, s.version));
    zwlr_foreign_toplevel_manager_v1_add_listener(s.manager, &kManagerListener, &s);
  } else if (!s.seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

ToplevelRun::~ToplevelRun() {
  for (Toplevel* t : toplevels) {
    zwlr_foreign_toplevel_handle_v1_destroy(t->object);
    delete t;
  }
  if (manager) zwlr_foreign_toplevel_manager_v1_destroy(manager);
  if (seat) wl_seat_destroy(seat);
  if (registry) wl_registry_destroy(registry);
  if (display) wl_display_disconnect(display);
}

bool OpenToplevels(ToplevelRun& s, const std::string& display, ERRORID* id, std::string* message) {
  std::string reason;
  *id = kErrWlNoDisplay;
  s.display = wl_display_connect(nullptr);
  if (!s.display) {
    *message = std::string(WaylandErrorMessage(kErrWlNoDisplay)) + " \"" + display + "\": it no longer answers";
    return false;
  }
  s.registry = wl_display_get_registry(s.display);
  wl_registry_add_listener(s.registry, &kRegistryListener, &s);
  bool ok = BoundedRoundtrip(s.display, &reason);
  if (ok && !s.manager) {
    *id = kErrWlNoInterface;
    reason = "its wlr-foreign-toplevel-management went away";
    ok = false;
  }
  // Each trip brings what the last one's announcements started; the
  // listing is whole once a trip brings no new toplevel.
  for (int trip = 0; ok && trip < kListingTrips; ++trip) {
    std::size_t known = s.toplevels.size();
    ok = BoundedRoundtrip(s.display, &reason);
    if (ok && trip > 0 && s.toplevels.size() == known) break;
  }
  if (!ok) {
    // What the run bound goes with its state.
    *message = std::string(WaylandErrorMessage(*id)) + " \"" + display + "\": " + reason;
    return false;
  }
  return true;
}

Toplevel* ToplevelOfHandle(ToplevelRun& run, HWND hwnd) {
  const std::vector<Toplevel*>& all = run.toplevels;
  if (hwnd < kFirstHandle || hwnd - kFirstHandle >= all.size() || all[hwnd - kFirstHandle]->closed) {
    RecordInvalidWindow();
    return nullptr;
  }
  return all[hwnd - kFirstHandle];
}

HWND ParentHandle(const ToplevelRun& run, const Toplevel& t) {
  if (!t.parent) return 0;
  for (const Toplevel* p : run.toplevels)
    if (p->object == t.parent && !p->closed && p != &t) return p->handle;
  return 0;
}

bool AwaitToplevel(ToplevelRun& run, Toplevel* t, bool (*done)(const Toplevel&)) {
  std::string reason;
  // The compositor sends the new states before it answers the sync that
  // follows the request; a second trip allows for one that defers them.
  for (int trip = 0; trip < kStateTrips; ++trip) {
    if (!BoundedRoundtrip(run.display, &reason)) {
      RecordWaylandError(kErrWlNoDisplay, reason);
      return false;
    }
    if (t->closed) {
      RecordInvalidWindow();
      return false;
    }
    if (done(*t)) return true;
  }
  RecordWaylandError(kErrWlIgnored);
  return false;
}

bool FinishToplevels(ToplevelRun& run) {
  if (!run.display) return true;
  std::string reason;
  if (!BoundedRoundtrip(run.display, &reason)) {
    RecordWaylandError(kErrWlNoDisplay, reason);
    return false;
  }
  return true;
}
