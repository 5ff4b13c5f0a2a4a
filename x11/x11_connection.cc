// The X display of a run: connecting, the atoms, the waits on the server,
// and what is left to do when the run ends.
#include "x11_connection.h"

#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "journal.h"
#include "path_text.h"
#include "x11_errors.h"

namespace {

X11Display g_display;

// A reply taken from xcb before its Answer asked for it.
struct EarlyReply {
  void* reply = nullptr;
  int error = 0;
};

// The expected replies not yet taken from xcb, in the order asked; those
// taken early; and those whose Answer no longer wants them.
struct ReplyOrder {
  std::deque<unsigned int> pending;
  std::unordered_set<unsigned int> pendingSet;
  std::unordered_map<unsigned int, EarlyReply> early;
  std::unordered_set<unsigned int> unwanted;
};
ReplyOrder g_order;

// Takes the reply to sequence from xcb, waiting if needed.
EarlyReply TakeFromXcb(unsigned int sequence) {
  EarlyReply r;
  xcb_generic_error_t* error = nullptr;
  r.reply = xcb_wait_for_reply(g_display.c, sequence, &error);
  if (error) {
    r.error = error->error_code;
    std::free(error);
  } else if (!r.reply) {
    r.error = -1;
  }
  return r;
}

// Forgets every reply kept or expected (xcb frees its own at disconnect).
void ClearReplies() {
  for (auto& [sequence, r] : g_order.early) std::free(r.reply);
  g_order = ReplyOrder();
}

// Why xcb could not connect, in words.
std::string ConnectionFault(int code, int savedErrno) {
  switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR: return "not a display name that X understands";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the server lacks an extension that the connection needs";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was too long";
    default:
      // The socket's own fault says most ("Connection refused", "No such file
      // or directory"); a server that refused us has left errno alone.
      if (savedErrno != 0) return std::string("no X server answers there (") + std::strerror(savedErrno) + ")";
      return "the X server refused the connection";
  }
}

// Interns name, only sending the request.
xcb_intern_atom_cookie_t AskAtom(const char* name) {
  xcb_intern_atom_cookie_t cookie = xcb_intern_atom(g_display.c, 0, (std::uint16_t)std::strlen(name), name);
  NoteSent(cookie.sequence);
  return cookie;
}

// The atom of an intern request, 0 when the server refused it.
xcb_atom_t ReadAtom(xcb_intern_atom_cookie_t cookie) {
  int error = 0;
  XReply<xcb_intern_atom_reply_t> reply((xcb_intern_atom_reply_t*)WaitForReply(cookie.sequence, &error));
  return reply ? reply->atom : (xcb_atom_t)XCB_ATOM_NONE;
}

}  // namespace

X11Display& Xd() { return g_display; }

// Keeps the highest sequence number sent.
void NoteSent(unsigned int sequence) {
  if (sequence > g_display.lastSent) g_display.lastSent = sequence;
}

// Queues the request among the replies to take in order.
void ExpectReply(unsigned int sequence) {
  g_order.pending.push_back(sequence);
  g_order.pendingSet.insert(sequence);
}

// Frees a reply taken early, or marks one still to come as unwanted.
void ForgetReply(unsigned int sequence) {
  auto it = g_order.early.find(sequence);
  if (it != g_order.early.end()) {
    std::free(it->second.reply);
    g_order.early.erase(it);
  } else if (g_order.pendingSet.count(sequence)) {
    g_order.unwanted.insert(sequence);
  } else if (g_display.c) {
    xcb_discard_reply(g_display.c, sequence);
  }
}

// Counts the wait, then takes the reply from the early ones or from xcb in order.
void* WaitForReply(unsigned int sequence, int* xError) {
  X11Display& d = g_display;
  if (sequence > d.waitedThrough) {
    ++d.waits;
    d.waitedThrough = d.lastSent;
  }
  EarlyReply r;
  auto it = g_order.early.find(sequence);
  if (it != g_order.early.end()) {
    r = it->second;
    g_order.early.erase(it);
  } else if (g_order.pendingSet.count(sequence)) {
    // Every earlier expected reply is taken first, so that xcb always finds
    // the one asked for at the head of its list.
    for (;;) {
      unsigned int next = g_order.pending.front();
      g_order.pending.pop_front();
      g_order.pendingSet.erase(next);
      EarlyReply taken = TakeFromXcb(next);
      if (next == sequence) {
        r = taken;
        break;
      }
      if (g_order.unwanted.erase(next)) std::free(taken.reply);
      else g_order.early[next] = taken;
    }
  } else {
    r = TakeFromXcb(sequence);
  }
  *xError = r.error;
  return r.reply;
}

// Counts the wait like a reply and asks xcb for the request's error.
int CheckRequest(xcb_void_cookie_t cookie) {
  X11Display& d = g_display;
  NoteSent(cookie.sequence);
  if (cookie.sequence > d.waitedThrough) {
    ++d.waits;
    d.waitedThrough = d.lastSent;
  }
  XReply<xcb_generic_error_t> error(xcb_request_check(d.c, cookie));
  if (error) return error->error_code;
  return xcb_connection_has_error(d.c) ? -1 : 0;
}

// Sends GetProperty of any type, from offset 0.
void AskProperty(PropertyAnswer* answer, xcb_window_t window, xcb_atom_t property, std::uint32_t longs) {
  answer->Ask(xcb_get_property(g_display.c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs).sequence);
}

// Reads the answer and copies its 32-bit items.
std::vector<std::uint32_t> PropertyValues(PropertyAnswer* answer) {
  std::vector<std::uint32_t> values;
  xcb_get_property_reply_t* reply = answer->Get();
  if (!reply || reply->format != 32) return values;
  const std::uint32_t* p = (const std::uint32_t*)xcb_get_property_value(reply);
  values.assign(p, p + xcb_get_property_value_length(reply) / 4);
  return values;
}

// Connects, then asks every atom and whether a window manager runs, in one batch.
bool OpenDisplay(ERRORID* id, std::string* message) {
  X11Display& d = g_display;
  d = X11Display();
  ClearReplies();
  const char* name = std::getenv("DISPLAY");
  *id = kErrX11NoDisplay;
  if (!name || !*name) {
    *message = std::string(X11ErrorMessage(kErrX11NoDisplay)) + ": DISPLAY is not set";
    return false;
  }
  d.name = name;
  int screenNumber = 0;
  errno = 0;
  xcb_connection_t* c = xcb_connect(name, &screenNumber);
  int savedErrno = errno;
  if (int fault = xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    // A long display name gives up room first, so that the reason is read whole.
    *message = FileMessage(std::string(X11ErrorMessage(kErrX11NoDisplay)) + " ", d.name,
                           std::string(": ") + ConnectionFault(fault, savedErrno));
    return false;
  }
  d.c = c;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  d.screen = it.data;
  d.root = d.screen->root;

  // The first batch: every atom, whether a window manager redirects the
  // root, where the focus is, and the X-Resource extension for process ids.
  xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(c, &d.ewmh);
  xcb_intern_atom_cookie_t own[] = {AskAtom("WM_STATE"),       AskAtom("WM_CHANGE_STATE"),      AskAtom("WM_DELETE_WINDOW"),
                                    AskAtom("COMPOUND_TEXT"),  AskAtom("_TEMBRIAL_PM_MESSAGE"), AskAtom("_TEMBRIAL_SYSMODAL"),
                                    AskAtom("_TEMBRIAL_HIDDEN")};
  Answer<xcb_get_window_attributes_reply_t> rootAttributes;
  rootAttributes.Ask(xcb_get_window_attributes(c, d.root).sequence);
  Answer<xcb_get_input_focus_reply_t> focus;
  focus.Ask(xcb_get_input_focus(c).sequence);
  xcb_prefetch_extension_data(c, &xcb_res_id);

  // All of it comes back in one wait: the first answer counts it.
  if (ewmhCookies[0].sequence > d.waitedThrough) {
    ++d.waits;
    d.waitedThrough = d.lastSent;
  }
  bool ewmhOk = xcb_ewmh_init_atoms_replies(&d.ewmh, ewmhCookies, nullptr) != 0;
  OwnAtoms& a = d.atoms;
  xcb_atom_t* slots[] = {&a.wmState, &a.wmChangeState, &a.wmDeleteWindow, &a.compoundText,
                         &a.pmMessage, &a.sysModalList, &a.hiddenList};
  for (std::size_t i = 0; i < sizeof own / sizeof own[0]; ++i) *slots[i] = ReadAtom(own[i]);
  if (!ewmhOk || !a.wmState || !a.pmMessage || !a.hiddenList || !rootAttributes.Get()) {
    *message = FileMessage(std::string(X11ErrorMessage(kErrX11NoDisplay)) + " ", d.name,
                           ": the server did not answer the first questions");
    if (ewmhOk) xcb_ewmh_connection_wipe(&d.ewmh);
    ClearReplies();
    xcb_disconnect(c);
    d = X11Display();
    return false;
  }
  d.wmRunning = (rootAttributes.Get()->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
  if (focus.Get()) d.focus = focus.Get()->focus;
  return true;
}

// Looks the atom up in the window manager's _NET_SUPPORTED.
bool WmSupports(xcb_atom_t atom) {
  const X11Display& d = g_display;
  if (!d.ewmhWm) return false;
  for (xcb_atom_t a : d.supported)
    if (a == atom) return true;
  return false;
}

void SendClientMessage(xcb_window_t to, std::uint32_t mask, xcb_window_t window, xcb_atom_t type,
                       const std::uint32_t (&data)[5]) {
  X11Display& d = g_display;
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  std::memcpy(event.data.data32, data, sizeof data);
  xcb_send_event(d.c, 0, to, mask, (const char*)&event);
  d.changed = true;
}

void SendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2,
                std::uint32_t d3, std::uint32_t d4) {
  SendClientMessage(g_display.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window,
                    type, {d0, d1, d2, d3, d4});
}

// Hands xcb's buffer to the server.
void Flush() {
  if (g_display.c) xcb_flush(g_display.c);
}

// Syncs once after changes, notes refusals and waits, and disconnects.
void CloseDisplay() {
  X11Display& d = g_display;
  if (!d.c) return;
  if (d.changed) {
    // One round trip makes sure that the server has seen every change, and
    // brings back the errors of those it refused: they are the journal's.
    // The replies nobody read are left to xcb, which frees them at disconnect.
    ClearReplies();
    unsigned int sync = xcb_get_input_focus(d.c).sequence;
    NoteSent(sync);
    int error = 0;
    std::free(WaitForReply(sync, &error));
    while (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) {
      if (event->response_type == 0) {
        const xcb_generic_error_t* e = (const xcb_generic_error_t*)event;
        JournalLine(Format("! x11: the server refused request %u (opcode %u) on 0x%08X: %s", (unsigned)e->sequence,
                           (unsigned)e->major_code, (unsigned)e->resource_id, XErrorName(e->error_code)));
      }
      std::free(event);
    }
  }
  if (std::getenv("TEMBRIAL_X11_WAITS"))
    JournalLine(Format("! x11: %lu waits on the server", d.waits));
  ClearReplies();
  xcb_ewmh_connection_wipe(&d.ewmh);
  xcb_disconnect(d.c);
  d = X11Display();
}
