// The X11 test client: makes the windows of a plain description (see
// window_description.h), says on stdout when they are all up, and logs every
// client message and close request that reaches them, so that a test can see
// what the program under test sent without sleeping and hoping.
//
//   x11_test_client [--log FILE] [--managed] [--file DESCRIPTION] [LINE...]
//   x11_test_client --wait-manager SECONDS
//   x11_test_client --send WINDOW key|delete|wm-close|mark
//   x11_test_client --focus
//   x11_test_client --set-property WINDOW NAME TYPE VALUES
//
// stdout: "window NAME 0xID" for each window, then "ready", once every window
// is mapped (or iconic) and, with --managed, carries WM_STATE. The log, one
// flushed line each: "client-message NAME TYPE D0 D1 D2 D3 D4" (a
// WM_PROTOCOLS message names its protocol in place of D0), "close NAME" when
// a WM_DELETE_WINDOW request closes a window, "expose NAME" for each
// exposure after "ready", "focus NAME" when a window gets the input focus
// after "ready", "connection-lost" when the server drops us (a
// window manager that kills its client), "mark" for a marker of --send
// mark. SIGTERM ends it.
//
// --wait-manager maps a probe window and waits for a window manager to
// reparent it: exit 0 when one did within the time, 1 when not.
//
// --focus prints the window that has the input focus, "0x%08x" (0 for
// none, 1 for the pointer's root).
//
// --send does to another program's window what a user would: "key" presses
// and releases a key in it, "delete" sends it WM_DELETE_WINDOW as a window
// manager's close button does, "wm-close" asks the EWMH window manager to
// close it (_NET_CLOSE_WINDOW). "mark" sends the client that made the window
// a marker message that it logs as "mark": once it is in the log, the client
// has read every event that the server took before it. The id is
// hexadecimal, as xwininfo prints it.
//
// --set-property writes a 32-bit property on a window ("root" or its
// hexadecimal id), as any client of the display may, hostile ones too:
// TYPE is WINDOW or CARDINAL, VALUES comma-separated hexadecimal numbers,
// each optionally "*COUNT" to repeat it ("" for none).
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "window_description.h"

namespace {

// ICCCM values that xcb leaves to its helper library.
constexpr uint32_t kIconicState = 3;
constexpr uint32_t kNormalState = 1;
constexpr uint32_t kStateHint = 1 << 1;        // WM_HINTS flags: initial_state is set
constexpr uint32_t kUSPosition = 1 << 0;       // WM_NORMAL_HINTS flags
constexpr uint32_t kUSSize = 1 << 1;
constexpr uint32_t kPMinSize = 1 << 4;
constexpr uint32_t kPMaxSize = 1 << 5;
constexpr uint32_t kPWinGravity = 1 << 9;
constexpr char kMarkType[] = "_TEMBRIAL_TEST_MARK";  // the type of the marker message of --send mark

xcb_connection_t* connection = nullptr;
xcb_screen_t* screen = nullptr;
FILE* log_file = nullptr;

// Interns an atom; ends the client when the server cannot answer.
xcb_atom_t Atom(const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  if (!reply) {
    std::fprintf(stderr, "x11_test_client: cannot intern %s\n", name);
    std::exit(2);
  }
  xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// The name of an atom, or its number when the server has none.
std::string AtomName(xcb_atom_t atom) {
  xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
  if (!reply) return std::to_string(atom);
  std::string name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
  std::free(reply);
  return name;
}

// One line to the log, written out at once so that a test reading it sees it.
void Log(const std::string& line) {
  if (!log_file) return;
  std::fprintf(log_file, "%s\n", line.c_str());
  std::fflush(log_file);
}

// Sets a property of 8-bit or 32-bit items.
void SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count,
                 const void* data) {
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

// What the client keeps of each window it made.
struct MadeWindow {
  WindowDescription desc;
  xcb_window_t id = 0;
  bool mapped = false;
  bool has_wm_state = false;
  bool closed = false;
};

// Makes every window of the description, in order, and maps it.
void MakeWindows(std::vector<MadeWindow>* windows) {
  xcb_atom_t wm_protocols = Atom("WM_PROTOCOLS"), wm_delete = Atom("WM_DELETE_WINDOW");
  xcb_atom_t net_wm_name = Atom("_NET_WM_NAME"), utf8 = Atom("UTF8_STRING"), net_wm_pid = Atom("_NET_WM_PID");
  for (MadeWindow& made : *windows) {
    const WindowDescription& desc = made.desc;
    made.id = xcb_generate_id(connection);
    xcb_window_t parent = desc.parent >= 0 ? (*windows)[desc.parent].id : screen->root;
    uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                                  XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, made.id, parent, (int16_t)desc.x, (int16_t)desc.y,
                      (uint16_t)desc.w, (uint16_t)desc.h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (desc.wmname)
      SetProperty(made.id, XCB_ATOM_WM_NAME, Atom(desc.wmtype.c_str()), 8, desc.wmname->size(), desc.wmname->data());
    if (desc.netname) SetProperty(made.id, net_wm_name, utf8, 8, desc.netname->size(), desc.netname->data());
    const char wm_class[] = "x11_test_client\0X11TestClient";
    SetProperty(made.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wm_class, wm_class);
    if (desc.parent < 0) {
      if (desc.takes_delete) SetProperty(made.id, wm_protocols, XCB_ATOM_ATOM, 32, 1, &wm_delete);
      uint32_t pid = desc.own_pid ? (uint32_t)getpid() : desc.pid.value_or(0);
      if (desc.own_pid || desc.pid) SetProperty(made.id, net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
      if (desc.above) {
        xcb_atom_t above = Atom("_NET_WM_STATE_ABOVE");
        SetProperty(made.id, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
      }
      if (desc.owner >= 0 || desc.transient) {
        xcb_window_t owner = desc.owner >= 0 ? (*windows)[desc.owner].id : *desc.transient;
        SetProperty(made.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
      }
      // WM_HINTS: input, initial state; WM_NORMAL_HINTS: the position and size
      // asked for by the user, so that a window manager keeps them.
      uint32_t hints[9] = {kStateHint | 1, desc.input ? 1u : 0u, desc.iconic ? kIconicState : kNormalState, 0, 0, 0, 0, 0, 0};
      SetProperty(made.id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
      uint32_t size_hints[18] = {kUSPosition | kUSSize, (uint32_t)desc.x, (uint32_t)desc.y, (uint32_t)desc.w,
                                 (uint32_t)desc.h};
      if (desc.fixed) {
        size_hints[0] |= kPMinSize | kPMaxSize;
        size_hints[5] = size_hints[7] = (uint32_t)desc.w;
        size_hints[6] = size_hints[8] = (uint32_t)desc.h;
      }
      if (desc.gravity) {
        size_hints[0] |= kPWinGravity;
        size_hints[17] = *desc.gravity;
      }
      SetProperty(made.id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, size_hints);
    }
  }
  // Children first, so that a top-level window shows them as soon as it maps.
  for (MadeWindow& made : *windows)
    if (made.desc.parent >= 0 && made.desc.mapped) xcb_map_window(connection, made.id);
  // An iconic window is mapped too: that hands it to the window manager
  // (ICCCM), which then keeps it unmapped with WM_STATE Iconic.
  for (MadeWindow& made : *windows)
    if (made.desc.parent < 0 && made.desc.mapped) xcb_map_window(connection, made.id);
  xcb_flush(connection);
}

// The made window with this X id, or null.
MadeWindow* Find(std::vector<MadeWindow>* windows, xcb_window_t id) {
  for (MadeWindow& made : *windows)
    if (made.id == id) return &made;
  return nullptr;
}

// Whether every window is up: mapped (or iconic) and, under a window
// manager, managed (WM_STATE set).
bool AllReady(const std::vector<MadeWindow>& windows, bool managed) {
  for (const MadeWindow& made : windows) {
    if (!made.desc.mapped) continue;  // up as soon as it is made
    bool top = made.desc.parent < 0;
    if (!made.mapped && !(top && made.desc.iconic && managed)) return false;
    if (top && managed && !made.has_wm_state) return false;
  }
  return true;
}

// Closes a window on a delete request: its children go with it.
void CloseWindow(std::vector<MadeWindow>* windows, MadeWindow* made) {
  Log("close " + made->desc.name);
  made->closed = true;
  for (MadeWindow& other : *windows)
    if (other.desc.parent >= 0 && (*windows)[other.desc.parent].id == made->id) other.closed = true;
  xcb_destroy_window(connection, made->id);
  xcb_flush(connection);
}

// Serves the windows until the server drops us or a signal ends us.
int RunClient(std::vector<MadeWindow>* windows, bool managed) {
  xcb_atom_t wm_protocols = Atom("WM_PROTOCOLS"), wm_delete = Atom("WM_DELETE_WINDOW"), wm_state = Atom("WM_STATE");
  xcb_atom_t mark = Atom(kMarkType);
  MakeWindows(windows);
  bool ready = false;
  for (;;) {
    if (!ready && AllReady(*windows, managed)) {
      // The log first: whoever waits for "ready" on stdout finds the log past it.
      Log("ready");
      for (const MadeWindow& made : *windows) std::printf("window %s 0x%08x\n", made.desc.name.c_str(), made.id);
      std::printf("ready\n");
      std::fflush(stdout);
      ready = true;
    }
    xcb_generic_event_t* event = xcb_wait_for_event(connection);
    if (!event) {
      Log("connection-lost");
      return 3;
    }
    switch (event->response_type & 0x7F) {
      case XCB_MAP_NOTIFY: {
        auto* map = (xcb_map_notify_event_t*)event;
        if (MadeWindow* made = Find(windows, map->window)) made->mapped = true;
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        auto* unmap = (xcb_unmap_notify_event_t*)event;
        if (MadeWindow* made = Find(windows, unmap->window)) made->mapped = false;
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        auto* property = (xcb_property_notify_event_t*)event;
        if (property->atom == wm_state)
          if (MadeWindow* made = Find(windows, property->window))
            made->has_wm_state = property->state == XCB_PROPERTY_NEW_VALUE;
        break;
      }
      case XCB_EXPOSE: {
        auto* expose = (xcb_expose_event_t*)event;
        // One line per exposure, not per rectangle of it.
        if (ready && expose->count == 0)
          if (MadeWindow* made = Find(windows, expose->window)) Log("expose " + made->desc.name);
        break;
      }
      case XCB_FOCUS_IN: {
        auto* focus = (xcb_focus_in_event_t*)event;
        // The focus moving between a window and its own children is no news.
        if (ready && focus->detail != XCB_NOTIFY_DETAIL_INFERIOR && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
          if (MadeWindow* made = Find(windows, focus->event)) Log("focus " + made->desc.name);
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        auto* message = (xcb_client_message_event_t*)event;
        if (message->type == mark) {
          Log("mark");
          break;
        }
        MadeWindow* made = Find(windows, message->window);
        std::string line = "client-message " + (made ? made->desc.name : std::to_string(message->window)) + " " +
                           AtomName(message->type);
        for (int i = 0; i < 5; ++i) {
          uint32_t item = message->data.data32[i];
          char hex[16];
          std::snprintf(hex, sizeof hex, "0x%08X", item);
          line += " " + (i == 0 && message->type == wm_protocols ? AtomName(item) : std::string(hex));
        }
        Log(line);
        if (made && !made->closed && message->type == wm_protocols && message->data.data32[0] == wm_delete)
          CloseWindow(windows, made);
        break;
      }
      default:
        break;
    }
    std::free(event);
  }
}

// Maps a probe window and waits for a window manager to reparent it.
int WaitForManager(double seconds) {
  xcb_window_t probe = xcb_generate_id(connection);
  uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
  const char name[] = "x11_test_client probe";
  SetProperty(probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof name - 1, name);
  // A position of the user's: twm would otherwise wait for the user to place
  // the probe before it frames it, when it runs already as the probe is mapped.
  uint32_t size_hints[18] = {kUSPosition | kUSSize, 0, 0, 10, 10};
  SetProperty(probe, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, size_hints);
  xcb_map_window(connection, probe);
  xcb_flush(connection);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int fd = xcb_get_file_descriptor(connection);
  int result = 1;
  while (result != 0) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7F) == XCB_REPARENT_NOTIFY &&
          ((xcb_reparent_notify_event_t*)event)->window == probe &&
          ((xcb_reparent_notify_event_t*)event)->parent != screen->root)
        result = 0;
      std::free(event);
    }
    if (xcb_connection_has_error(connection)) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (result == 0 || left.count() <= 0) break;
    pollfd wait = {fd, POLLIN, 0};
    poll(&wait, 1, (int)left.count());
  }
  xcb_destroy_window(connection, probe);
  xcb_flush(connection);
  return result;
}

// Sends one event of a user's doing to another program's window.
int SendToWindow(const std::string& id_text, const std::string& what) {
  char* end = nullptr;
  unsigned long id = std::strtoul(id_text.c_str(), &end, 16);
  if (id_text.empty() || *end != '\0' || id == 0 || id > 0xFFFFFFFFUL) {
    std::fprintf(stderr, "x11_test_client: bad window id %s\n", id_text.c_str());
    return 2;
  }
  xcb_window_t window = (xcb_window_t)id;
  if (what == "key") {
    // Any key: the keycode of Return on the usual keyboard maps.
    for (uint8_t type : {(uint8_t)XCB_KEY_PRESS, (uint8_t)XCB_KEY_RELEASE}) {
      xcb_key_press_event_t key;
      std::memset(&key, 0, sizeof key);
      key.response_type = type;
      key.detail = 36;
      key.root = screen->root;
      key.event = window;
      key.same_screen = 1;
      xcb_send_event(connection, 0, window, type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS
                                                                  : XCB_EVENT_MASK_KEY_RELEASE, (const char*)&key);
    }
  } else if (what == "delete" || what == "wm-close" || what == "mark") {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    if (what == "mark") {
      message.type = Atom(kMarkType);
      xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&message);
    } else if (what == "delete") {
      message.type = Atom("WM_PROTOCOLS");
      message.data.data32[0] = Atom("WM_DELETE_WINDOW");
      xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)&message);
    } else {
      message.type = Atom("_NET_CLOSE_WINDOW");
      message.data.data32[1] = 2;  // the request of a pager, on a user's behalf
      xcb_send_event(connection, 0, screen->root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, (const char*)&message);
    }
  } else {
    std::fprintf(stderr, "x11_test_client: nothing to send called %s\n", what.c_str());
    return 2;
  }
  // A round trip, so that the events are out before we go.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return xcb_connection_has_error(connection) ? 2 : 0;
}

// Parses "V[*N],V[*N],..." into values; false on anything else.
bool ParseValues(const std::string& text, std::vector<uint32_t>* values) {
  if (text.empty()) return true;  // a property of no entries
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    std::size_t star = item.find('*');
    const std::string valueText = item.substr(0, star);
    const std::string countText = star == std::string::npos ? "1" : item.substr(star + 1);
    char* stop = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(valueText.c_str(), &stop, 16);
    if (errno != 0 || *stop != '\0' || valueText.empty() || value > 0xFFFFFFFFul) return false;
    unsigned long count = std::strtoul(countText.c_str(), &stop, 10);
    if (errno != 0 || *stop != '\0' || countText.empty() || count == 0 || count > (1ul << 24)) return false;
    values->insert(values->end(), count, (uint32_t)value);
    at = end + 1;
  }
  return true;
}

// Writes the property and waits for the server to take it; the exit code.
int SetProperty(const std::string& window, const std::string& name, const std::string& type,
                const std::string& valueText) {
  std::vector<uint32_t> values;
  char* stop = nullptr;
  errno = 0;
  unsigned long id = window == "root" ? screen->root : std::strtoul(window.c_str(), &stop, 16);
  if ((window != "root" && (errno != 0 || *stop != '\0')) || (type != "WINDOW" && type != "CARDINAL") ||
      !ParseValues(valueText, &values)) {
    std::fprintf(stderr, "x11_test_client: bad --set-property %s %s %s\n", window.c_str(), type.c_str(),
                 valueText.c_str());
    return 2;
  }
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)name.size(), name.c_str()), nullptr);
  if (!atom) return 2;
  xcb_atom_t typeAtom = type == "WINDOW" ? XCB_ATOM_WINDOW : XCB_ATOM_CARDINAL;
  xcb_void_cookie_t cookie = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, (xcb_window_t)id,
                                                         atom->atom, typeAtom, 32, (uint32_t)values.size(),
                                                         values.data());
  std::free(atom);
  xcb_generic_error_t* refused = xcb_request_check(connection, cookie);
  if (refused) {
    std::fprintf(stderr, "x11_test_client: the server refused the property (error %d)\n", refused->error_code);
    std::free(refused);
    return 2;
  }
  return xcb_connection_has_error(connection) ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<WindowDescription> descriptions;
  std::string log_path, error, send_window, send_what;
  std::vector<std::string> set_property;  // window, name, type, values
  bool managed = false, focus = false;
  double wait_manager = -1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "--log" || arg == "--file" || arg == "--wait-manager") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--log") {
        log_path = value;
      } else if (arg == "--wait-manager") {
        char* end = nullptr;
        wait_manager = std::strtod(value.c_str(), &end);
        if (*end != '\0' || wait_manager < 0) {
          std::fprintf(stderr, "x11_test_client: bad seconds %s\n", value.c_str());
          return 2;
        }
      } else {
        std::ifstream file(value);
        if (!file) {
          std::fprintf(stderr, "x11_test_client: cannot read %s\n", value.c_str());
          return 2;
        }
        std::string line;
        int number = 0;
        while (std::getline(file, line)) {
          ++number;
          if (!ParseWindowLine(line, &descriptions, &error)) {
            std::fprintf(stderr, "x11_test_client: %s:%d: %s\n", value.c_str(), number, error.c_str());
            return 2;
          }
        }
      }
    } else if (arg == "--send" && i + 2 < argc) {
      send_window = argv[++i];
      send_what = argv[++i];
    } else if (arg == "--set-property" && i + 4 < argc) {
      set_property.assign(argv + i + 1, argv + i + 5);
      i += 4;
    } else if (arg == "--focus") {
      focus = true;
    } else if (arg == "--managed") {
      managed = true;
    } else if (!ParseWindowLine(arg, &descriptions, &error)) {
      std::fprintf(stderr, "x11_test_client: %s\n", error.c_str());
      return 2;
    }
  }
  int screen_number = 0;
  connection = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "x11_test_client: cannot connect to the X server\n");
    return 2;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  screen = screens.data;
  if (wait_manager >= 0) return WaitForManager(wait_manager);
  if (focus) {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply) return 2;
    std::printf("0x%08x\n", reply->focus);
    std::free(reply);
    return 0;
  }
  if (!send_window.empty()) return SendToWindow(send_window, send_what);
  if (!set_property.empty()) return SetProperty(set_property[0], set_property[1], set_property[2], set_property[3]);

  if (!log_path.empty() && !(log_file = std::fopen(log_path.c_str(), "a"))) {
    std::fprintf(stderr, "x11_test_client: cannot open the log %s\n", log_path.c_str());
    return 2;
  }
  std::vector<MadeWindow> windows;
  for (const WindowDescription& desc : descriptions) windows.push_back({desc});
  return RunClient(&windows, managed);
}
