// The benchmark's yardstick: a minimal lister that fetches, with xcb in one
// pipelined pass per level of the window tree, the same properties that
// `tembrial '!DUMP+' '*'` prints for each window (title, owner, parent,
// position, size, state) and prints one line per titled window. It does no
// more than the dump must do, so the dump's time is measured against it.
//
//   x11_lister            (DISPLAY names the server)
//
// The top-level windows are the window manager's client list
// (_NET_CLIENT_LIST_STACKING); below them, every X child. For each level all
// requests go out before the first answer is read.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_connection_t* connection = nullptr;

// Interns an atom (the few the lister needs, asked at once below).
xcb_intern_atom_cookie_t AskAtom(const char* name) {
  return xcb_intern_atom(connection, 0, std::strlen(name), name);
}

// The atom of an answered intern request, 0 when refused.
xcb_atom_t AtomOf(xcb_intern_atom_cookie_t cookie) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  xcb_atom_t atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

// The 32-bit values of a property reply (empty when absent); frees the reply.
std::vector<uint32_t> Values(xcb_get_property_reply_t* reply) {
  std::vector<uint32_t> values;
  if (reply && reply->format == 32) {
    auto* data = (uint32_t*)xcb_get_property_value(reply);
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

// The bytes of a text property reply (empty when absent); frees the reply.
std::string Text(xcb_get_property_reply_t* reply) {
  std::string text;
  if (reply && reply->format == 8)
    text.assign((const char*)xcb_get_property_value(reply), xcb_get_property_value_length(reply));
  std::free(reply);
  return text;
}

struct Atoms {
  xcb_atom_t net_client_list_stacking, net_active_window, net_wm_name, utf8_string, net_wm_state,
      net_wm_state_hidden, net_wm_state_max_vert, net_wm_state_max_horz, wm_state;
};

// The questions about one window, all sent before any answer is read.
struct Asked {
  xcb_window_t window;
  xcb_window_t parent;  // the desktop (0 here) for a top-level window
  int parent_height;    // for PM's y, which counts from the parent's bottom
  xcb_get_property_cookie_t net_name, name, transient, wm_state, net_state;
  xcb_get_geometry_cookie_t geometry;
  xcb_translate_coordinates_cookie_t position;
  xcb_query_tree_cookie_t children;
};

}  // namespace

int main() {
  int screen_number = 0;
  connection = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "x11_lister: cannot connect to the X server\n");
    return 2;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  xcb_screen_t* screen = screens.data;
  xcb_window_t root = screen->root;

  // The atoms, in one batch.
  const char* names[] = {"_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "UTF8_STRING",
                         "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                         "_NET_WM_STATE_MAXIMIZED_HORZ", "WM_STATE"};
  xcb_intern_atom_cookie_t atom_cookies[9];
  for (int i = 0; i < 9; ++i) atom_cookies[i] = AskAtom(names[i]);
  xcb_atom_t got[9];
  for (int i = 0; i < 9; ++i) got[i] = AtomOf(atom_cookies[i]);
  Atoms a = {got[0], got[1], got[2], got[3], got[4], got[5], got[6], got[7], got[8]};

  // The client list and the active window, in one batch.
  auto list_cookie = xcb_get_property(connection, 0, root, a.net_client_list_stacking, XCB_ATOM_WINDOW, 0, 65536);
  auto active_cookie = xcb_get_property(connection, 0, root, a.net_active_window, XCB_ATOM_WINDOW, 0, 1);
  std::vector<uint32_t> stacking = Values(xcb_get_property_reply(connection, list_cookie, nullptr));
  std::vector<uint32_t> active = Values(xcb_get_property_reply(connection, active_cookie, nullptr));
  xcb_window_t active_window = active.empty() ? 0 : active[0];

  // Level by level: the top-level windows (top of the stack first), then
  // their children, and so on; each level is one batch of questions.
  struct Place {
    xcb_window_t window, parent;
    int parent_height;
  };
  std::vector<Place> level;
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) level.push_back({*it, 0, screen->height_in_pixels});
  long listed = 0;
  while (!level.empty()) {
    std::vector<Asked> asked;
    asked.reserve(level.size());
    for (auto [window, parent, parent_height] : level) {
      Asked q;
      q.window = window;
      q.parent = parent;
      q.parent_height = parent_height;
      q.net_name = xcb_get_property(connection, 0, window, a.net_wm_name, a.utf8_string, 0, 75);
      q.name = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 75);
      q.transient = xcb_get_property(connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
      q.wm_state = xcb_get_property(connection, 0, window, a.wm_state, a.wm_state, 0, 2);
      q.net_state = xcb_get_property(connection, 0, window, a.net_wm_state, XCB_ATOM_ATOM, 0, 32);
      q.geometry = xcb_get_geometry(connection, window);
      q.position = xcb_translate_coordinates(connection, window, parent ? parent : root, 0, 0);
      q.children = xcb_query_tree(connection, window);
      asked.push_back(q);
    }
    std::vector<Place> next;
    for (Asked& q : asked) {
      std::string title = Text(xcb_get_property_reply(connection, q.net_name, nullptr));
      std::string legacy = Text(xcb_get_property_reply(connection, q.name, nullptr));
      if (title.empty()) title = legacy;
      std::vector<uint32_t> owner = Values(xcb_get_property_reply(connection, q.transient, nullptr));
      std::vector<uint32_t> wm_state = Values(xcb_get_property_reply(connection, q.wm_state, nullptr));
      std::vector<uint32_t> net_state = Values(xcb_get_property_reply(connection, q.net_state, nullptr));
      xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, q.geometry, nullptr);
      xcb_translate_coordinates_reply_t* position = xcb_translate_coordinates_reply(connection, q.position, nullptr);
      xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, q.children, nullptr);
      if (tree) {
        // X lists children bottom first; the dump wants the topmost first.
        xcb_window_t* kids = xcb_query_tree_children(tree);
        int height = geometry ? geometry->height : 0;
        for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0; --i) next.push_back({kids[i], q.window, height});
      }
      if (!title.empty() && geometry && position) {
        bool minimized = (!wm_state.empty() && wm_state[0] == 3), max_v = false, max_h = false;
        for (uint32_t atom : net_state) {
          minimized |= atom == a.net_wm_state_hidden;
          max_v |= atom == a.net_wm_state_max_vert;
          max_h |= atom == a.net_wm_state_max_horz;
        }
        std::printf("0x%08X %s owner=0x%08X parent=0x%08X (%d,%d) %dx%d%s%s \"%s\"\n", q.window,
                    owner.empty() ? "Not owned" : "    owned", owner.empty() ? 0 : owner[0], q.parent,
                    (int)position->dst_x, q.parent_height - position->dst_y - geometry->height, (int)geometry->width,
                    (int)geometry->height, max_v && max_h ? ", MAXIMIZED" : minimized ? ", MINIMIZED" : "",
                    q.window == active_window ? "" : ", DEACTIVE", title.c_str());
        ++listed;
      }
      std::free(geometry);
      std::free(position);
      std::free(tree);
    }
    level.swap(next);
  }
  std::fprintf(stderr, "x11_lister: %ld windows\n", listed);
  xcb_disconnect(connection);
  return 0;
}
