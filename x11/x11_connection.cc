// The X display of a run: connecting, the atoms, the waits on the server,
// and what is left to do when the run ends.
#include "x11_connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <xcb/res.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/utf8_cut.h"
#include "error_record.h"
#include "journal.h"
#include "path_text.h"
#include "x11_errors.h"

namespace {

// The bound of one wait when TEMBRIAL_X11_TIMEOUT does not set one, and the
// range that it may set.
constexpr double kDefaultBoundSeconds = 10;
constexpr double kLeastBoundSeconds = 0.05;
constexpr double kLongestBoundSeconds = 3600;
// Questions noted between two hand-overs of xcb's buffer: few enough that
// the buffer (16 KiB) never fills, which would make xcb write and wait itself.
constexpr unsigned int kFlushEvery = 256;

using Clock = std::chrono::steady_clock;


// Marks the connection lost for reason (the first reason counts) and shuts
// its socket, so that nothing more reaches a server that stopped answering.
void GiveUp(X11Display& d, const std::string& reason) {
  if (d.lost) return;
  d.lost = true;
  d.lostReason = reason;
  if (d.c) shutdown(xcb_get_file_descriptor(d.c), SHUT_RDWR);
}

// The bound in words, for the reasons.
std::string BoundText(X11Display& d) {
  return Format("the X server did not answer within %g seconds", d.boundMs / 1000.0);
}

// The milliseconds left until deadline, 0 when it has passed.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? (int)left : 0;
}

// Waits until the connection's socket is ready for events (POLLIN, POLLOUT)
// or deadline; false, with the connection given up, when the time ran out.
bool AwaitSocket(X11Display& d, short events, Clock::time_point deadline) {
  pollfd p = {xcb_get_file_descriptor(d.c), events, 0};
  for (;;) {
    int left = MsLeft(deadline);
    int n = poll(&p, 1, left);
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      GiveUp(d, std::string("waiting for the X server failed (") + std::strerror(errno) + ")");
      return false;
    }
    if (left == 0) {
      GiveUp(d, BoundText(d));
      return false;
    }
  }
}

// Hands xcb's buffer to the server once the socket takes data, within deadline.
bool FlushBefore(X11Display& d, Clock::time_point deadline) {
  d.unflushed = 0;
  if (ConnectionLost(d)) return false;
  if (!AwaitSocket(d, POLLOUT, deadline)) return false;
  return xcb_flush(d.c) > 0 && !ConnectionLost(d);
}

// Takes the reply to sequence from xcb, waiting at most the bound. The
// reply is looked for first, so that answers that came in a batch cost no
// hand-over; a request still in xcb's buffer is handed over before waiting.
EarlyReply TakeFromXcb(X11Display& d, unsigned int sequence) {
  EarlyReply r;
  r.error = -1;
  if (ConnectionLost(d)) return r;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(d.boundMs);
  for (bool flushed = false;; flushed = true) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(d.c, sequence, &reply, &error)) {
      if (error) {
        r.error = error->error_code;
        std::free(error);
      } else if (reply) {
        r.reply = reply;
        r.error = 0;
      } else {
        // No reply and no error to a question: only a broken connection does that.
        if (!ConnectionLost(d)) GiveUp(d, "the connection broke");
      }
      return r;
    }
    if (!flushed && !FlushBefore(d, deadline)) return r;
    if (flushed && (ConnectionLost(d) || !AwaitSocket(d, POLLIN, deadline))) return r;
  }
}

// Forgets every reply kept or expected (xcb frees its own at disconnect).
void ClearReplies(X11Display& d) {
  for (auto& [sequence, r] : d.replies.early) std::free(r.reply);
  d.replies = X11Replies();
}

// Why xcb could not connect to the display name, in words.
std::string ConnectionFault(const std::string& name, int code, int savedErrno) {
  switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR: return "not a display name that X understands";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the server lacks an extension that the connection needs";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was too long";
    default: break;
  }
  // A host that cannot be looked up says nothing in errno: ask the resolver
  // again, so that a misspelt host is not taken for a server that refused.
  char* host = nullptr;
  int display = 0, screen = 0;
  if (xcb_parse_display(name.c_str(), &host, &display, &screen)) {
    std::string hostName = host ? host : "";
    std::free(host);
    if (!hostName.empty() && hostName != "unix") {
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      int fault = getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
      if (found) freeaddrinfo(found);
      if (fault != 0) {
        std::string shown = hostName.substr(0, Utf8CutLength(hostName, 80));
        return "the host name \"" + shown + "\" cannot be looked up (" + gai_strerror(fault) + ")";
      }
    }
  }
  // The socket's own fault says most ("Connection refused", "No such file
  // or directory"); a server that refused us has left errno alone.
  if (savedErrno != 0) return std::string("no X server answers there (") + std::strerror(savedErrno) + ")";
  return "the X server refused the connection";
}

// The bound of one wait from TEMBRIAL_X11_TIMEOUT (seconds); false with
// the reason when the value is no number of seconds in the range.
bool ReadBound(int* boundMs, std::string* why) {
  *boundMs = (int)(kDefaultBoundSeconds * 1000);
  const char* text = std::getenv("TEMBRIAL_X11_TIMEOUT");
  if (!text || !*text) return true;
  char* end = nullptr;
  errno = 0;
  double seconds = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != 0 || !std::isfinite(seconds) || seconds < kLeastBoundSeconds ||
      seconds > kLongestBoundSeconds) {
    std::string value(text);
    *why = "TEMBRIAL_X11_TIMEOUT=\"" + value.substr(0, Utf8CutLength(value, 40)) +
           (value.size() > 40 ? "..." : "") + Format("\" is not a number of seconds from %g to %g", kLeastBoundSeconds,
                                                     kLongestBoundSeconds);
    return false;
  }
  *boundMs = (int)std::lround(seconds * 1000);
  return true;
}

// One attempt to connect, made on a thread of its own: xcb_connect waits
// for the server's greeting without a bound. The attempt is shared, so that
// a run that stopped waiting leaves the late connection to the thread, which
// closes it.
struct ConnectAttempt {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;
  xcb_connection_t* c = nullptr;
  int screen = 0;
  int savedErrno = 0;
};

// Connects to name within boundMs; null when the time ran out (the
// connection, if it comes later, is closed by the thread).
xcb_connection_t* ConnectWithin(const std::string& name, int boundMs, int* screen, int* savedErrno) {
  auto attempt = std::make_shared<ConnectAttempt>();
  std::thread([attempt, name] {
    errno = 0;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name.c_str(), &screenNumber);
    int savedErrno = errno;
    std::lock_guard<std::mutex> hold(attempt->lock);
    if (attempt->abandoned) {
      xcb_disconnect(c);
      return;
    }
    attempt->c = c;
    attempt->screen = screenNumber;
    attempt->savedErrno = savedErrno;
    attempt->done = true;
    attempt->ended.notify_one();
  }).detach();
  std::unique_lock<std::mutex> hold(attempt->lock);
  if (!attempt->ended.wait_for(hold, std::chrono::milliseconds(boundMs), [&] { return attempt->done; })) {
    attempt->abandoned = true;
    return nullptr;
  }
  *screen = attempt->screen;
  *savedErrno = attempt->savedErrno;
  return attempt->c;
}

// Interns name, only sending the request.
xcb_intern_atom_cookie_t AskAtom(X11Display& d, const char* name) {
  xcb_intern_atom_cookie_t cookie = xcb_intern_atom(d.c, 0, (std::uint16_t)std::strlen(name), name);
  NoteSent(d, cookie.sequence);
  return cookie;
}

// The atom of an intern request, 0 when the server refused it.
xcb_atom_t ReadAtom(X11Display& d, xcb_intern_atom_cookie_t cookie) {
  int error = 0;
  XReply<xcb_intern_atom_reply_t> reply((xcb_intern_atom_reply_t*)WaitForReply(d, cookie.sequence, &error));
  return reply ? reply->atom : (xcb_atom_t)XCB_ATOM_NONE;
}

}  // namespace

// Keeps the highest sequence number sent, and hands a long batch over in parts.
void NoteSent(X11Display& d, unsigned int sequence) {
  if (sequence > d.lastSent) d.lastSent = sequence;
  if (++d.unflushed >= kFlushEvery) Flush(d);
}

// Queues the request among the replies to take in order.
void ExpectReply(X11Display& d, unsigned int sequence) {
  d.replies.pending.push_back(sequence);
  d.replies.pendingSet.insert(sequence);
}

// Frees a reply taken early, or marks one still to come as unwanted.
void ForgetReply(X11Display& d, unsigned int sequence) {
  auto it = d.replies.early.find(sequence);
  if (it != d.replies.early.end()) {
    std::free(it->second.reply);
    d.replies.early.erase(it);
  } else if (d.replies.pendingSet.count(sequence)) {
    d.replies.unwanted.insert(sequence);
  } else if (d.c) {
    xcb_discard_reply(d.c, sequence);
  }
}

namespace {

// Counts a wait for the answer to request sequence, unless a counted wait
// after it was sent brought it already (a batch costs one wait).
void CountWait(X11Display& d, unsigned int sequence) {
  if (sequence <= d.waitedThrough) return;
  ++d.waits;
  d.waitedThrough = d.lastSent;
}

}  // namespace

// Counts the wait, then takes the reply from the early ones or from xcb in order.
void* WaitForReply(X11Display& d, unsigned int sequence, int* xError) {
  CountWait(d, sequence);
  EarlyReply r;
  auto it = d.replies.early.find(sequence);
  if (it != d.replies.early.end()) {
    r = it->second;
    d.replies.early.erase(it);
  } else if (d.replies.pendingSet.count(sequence)) {
    // Every earlier expected reply is taken first, so that xcb always finds
    // the one asked for at the head of its list.
    for (;;) {
      unsigned int next = d.replies.pending.front();
      d.replies.pending.pop_front();
      d.replies.pendingSet.erase(next);
      EarlyReply taken = TakeFromXcb(d, next);
      if (next == sequence) {
        r = taken;
        break;
      }
      if (d.replies.unwanted.erase(next)) std::free(taken.reply);
      else d.replies.early[next] = taken;
    }
  } else {
    r = TakeFromXcb(d, sequence);
  }
  *xError = r.error;
  return r.reply;
}

// Counts the wait like a reply; a round trip after the request brings its
// error back, if there is one, within the bound.
int CheckRequest(X11Display& d, xcb_void_cookie_t cookie) {
  if (cookie.sequence == 0 || ConnectionLost(d)) return -1;
  unsigned int sync = xcb_get_input_focus(d.c).sequence;
  NoteSent(d, cookie.sequence);
  NoteSent(d, sync);
  CountWait(d, cookie.sequence);
  EarlyReply r = TakeFromXcb(d, sync);
  std::free(r.reply);
  if (r.error < 0) return -1;
  // The request came before the answered one: its outcome is known now.
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_poll_for_reply(d.c, cookie.sequence, &reply, &error)) return -1;
  std::free(reply);
  XReply<xcb_generic_error_t> refused(error);
  if (refused) return refused->error_code;
  return ConnectionLost(d) ? -1 : 0;
}

// Sends GetProperty of any type, from offset 0.
void AskProperty(X11Display& d, PropertyAnswer* answer, xcb_window_t window, xcb_atom_t property, std::uint32_t longs) {
  answer->Ask(d, xcb_get_property(d.c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs).sequence);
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
bool OpenDisplay(X11Display& d, ERRORID* id, std::string* message) {
  d = X11Display();
  ClearReplies(d);
  const char* name = std::getenv("DISPLAY");
  *id = kErrX11NoDisplay;
  if (!name || !*name) {
    *message = std::string(X11ErrorMessage(kErrX11NoDisplay)) + ": DISPLAY is not set";
    return false;
  }
  d.name = name;
  std::string why;
  if (!ReadBound(&d.boundMs, &why)) {
    *message = std::string(X11ErrorMessage(kErrX11NoDisplay)) + ": " + why;
    return false;
  }
  int screenNumber = 0, savedErrno = 0;
  xcb_connection_t* c = ConnectWithin(d.name, d.boundMs, &screenNumber, &savedErrno);
  if (!c) {
    *message = FileMessage(std::string(X11ErrorMessage(kErrX11NoDisplay)) + " ", d.name, ": " + BoundText(d));
    return false;
  }
  if (int fault = xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    // A long display name gives up room first, so that the reason is read whole.
    *message = FileMessage(std::string(X11ErrorMessage(kErrX11NoDisplay)) + " ", d.name,
                           std::string(": ") + ConnectionFault(d.name, fault, savedErrno));
    return false;
  }
  d.c = c;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  d.screen = it.data;
  d.root = d.screen->root;

  // The first batch: every atom, the X-Resource extension for process ids,
  // whether a window manager redirects the root, and where the focus is.
  xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(c, &d.ewmh);
  xcb_intern_atom_cookie_t own[] = {AskAtom(d, "WM_STATE"),       AskAtom(d, "WM_CHANGE_STATE"),      AskAtom(d, "WM_DELETE_WINDOW"),
                                    AskAtom(d, "COMPOUND_TEXT"),  AskAtom(d, "_TEMBRIAL_PM_MESSAGE"), AskAtom(d, "_TEMBRIAL_SYSMODAL"),
                                    AskAtom(d, "_TEMBRIAL_HIDDEN"), AskAtom(d, "WM_TAKE_FOCUS"),     AskAtom(d, "_GTK_FRAME_EXTENTS"),
                                    AskAtom(d, "_TEMBRIAL_PLACE")};
  xcb_prefetch_extension_data(c, &xcb_res_id);
  Answer<xcb_get_window_attributes_reply_t> rootAttributes;
  rootAttributes.Ask(d, xcb_get_window_attributes(c, d.root).sequence);
  Answer<xcb_get_input_focus_reply_t> focus;
  focus.Ask(d, xcb_get_input_focus(c).sequence);

  // All of it comes back in one wait. The focus was asked last: once its
  // answer is in (within the bound), xcb holds every earlier one, and the
  // helpers that wait without a bound (the EWMH atoms, the extension) find
  // theirs at once, or the broken connection.
  rootAttributes.Get();
  focus.Get();
  bool ewmhOk = false;
  if (ConnectionLost(d)) std::free(ewmhCookies);  // the helper would have freed them
  else ewmhOk = xcb_ewmh_init_atoms_replies(&d.ewmh, ewmhCookies, nullptr) != 0;
  OwnAtoms& a = d.atoms;
  xcb_atom_t* slots[] = {&a.wmState, &a.wmChangeState, &a.wmDeleteWindow, &a.compoundText,
                         &a.pmMessage, &a.sysModalList, &a.hiddenList, &a.wmTakeFocus,
                         &a.gtkFrameExtents, &a.hiddenPlace};
  for (std::size_t i = 0; i < sizeof own / sizeof own[0]; ++i) *slots[i] = ReadAtom(d, own[i]);
  if (!ewmhOk || !a.wmState || !a.pmMessage || !a.hiddenList || !rootAttributes.Get()) {
    *message = FileMessage(std::string(X11ErrorMessage(kErrX11NoDisplay)) + " ", d.name,
                           ": " + (d.lost ? d.lostReason : std::string("the server did not answer the first questions")));
    if (ewmhOk) xcb_ewmh_connection_wipe(&d.ewmh);
    ClearReplies(d);
    xcb_disconnect(c);
    d = X11Display();
    return false;
  }
  d.wmRunning = (rootAttributes.Get()->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
  if (focus.Get()) d.focus = focus.Get()->focus;
  return true;
}

// Looks the atom up in the window manager's _NET_SUPPORTED.
bool WmSupports(const X11Display& d, xcb_atom_t atom) {
  if (!d.ewmhWm) return false;
  for (xcb_atom_t a : d.supported)
    if (a == atom) return true;
  return false;
}

void SendClientMessage(X11Display& d, xcb_window_t to, std::uint32_t mask, xcb_window_t window, xcb_atom_t type,
                       const std::uint32_t (&data)[5]) {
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

void SendToRoot(X11Display& d, xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1, std::uint32_t d2,
                std::uint32_t d3, std::uint32_t d4) {
  SendClientMessage(d, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, window,
                    type, {d0, d1, d2, d3, d4});
}

// Hands xcb's buffer over within the bound.
void Flush(X11Display& d) {
  if (d.c) FlushBefore(d, Clock::now() + std::chrono::milliseconds(d.boundMs));
}

// Polls for events, and asks for a round trip when none came within the bound.
xcb_generic_event_t* WaitForEvent(X11Display& d) {
  if (!d.c) return nullptr;
  for (;;) {
    if (ConnectionLost(d)) return nullptr;
    if (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) return event;
    if (ConnectionLost(d) || !FlushBefore(d, Clock::now() + std::chrono::milliseconds(d.boundMs))) return nullptr;
    pollfd p = {xcb_get_file_descriptor(d.c), POLLIN, 0};
    int n = poll(&p, 1, d.boundMs);
    if (n < 0 && errno != EINTR) {
      GiveUp(d, std::string("waiting for the X server failed (") + std::strerror(errno) + ")");
      return nullptr;
    }
    if (n != 0) continue;
    // Nothing for a whole bound: a user who takes their time, or a server
    // that stopped. Only an answer tells them apart.
    unsigned int ping = xcb_get_input_focus(d.c).sequence;
    NoteSent(d, ping);
    int error = 0;
    std::free(WaitForReply(d, ping, &error));
    if (error < 0) return nullptr;
  }
}

// Notes the reason once, from xcb's own state when it saw the break.
bool ConnectionLost(X11Display& d) {
  if (d.lost) return true;
  if (!d.c) return false;
  int fault = xcb_connection_has_error(d.c);
  if (fault == 0) return false;
  GiveUp(d, fault == XCB_CONN_CLOSED_REQ_LEN_EXCEED ? "a request was longer than the server takes"
                                                  : "the server closed it, or it broke");
  return true;
}

void RecordConnectionLost(X11Display& d) {
  std::string message = X11ErrorMessage(kErrX11ConnectionLost);
  if (!d.lostReason.empty()) message += ": " + d.lostReason;
  RecordPmError(kErrX11ConnectionLost, message);
}

// Syncs once after changes, notes refusals and waits, and disconnects.
bool CloseDisplay(X11Display& d) {
  if (!d.c) return true;
  if (d.changed && !ConnectionLost(d)) {
    // One round trip makes sure that the server has seen every change, and
    // brings back the errors of those it refused: they are the journal's.
    // The replies nobody read are left to xcb, which frees them at disconnect.
    ClearReplies(d);
    unsigned int sync = xcb_get_input_focus(d.c).sequence;
    NoteSent(d, sync);
    int error = 0;
    std::free(WaitForReply(d, sync, &error));
    while (xcb_generic_event_t* event = xcb_poll_for_event(d.c)) {
      if (event->response_type == 0) {
        const xcb_generic_error_t* e = (const xcb_generic_error_t*)event;
        JournalLine(Format("! x11: the server refused request %u (opcode %u) on 0x%08X: %s", (unsigned)e->sequence,
                           (unsigned)e->major_code, (unsigned)e->resource_id, XErrorName(e->error_code)));
      }
      std::free(event);
    }
  }
  // A run whose connection broke at any time cannot say that its changes arrived.
  bool whole = !ConnectionLost(d);
  if (!whole) {
    JournalLine("! x11: the connection to the X server was lost: " + d.lostReason);
    RecordConnectionLost(d);
  }
  if (std::getenv("TEMBRIAL_X11_WAITS"))
    JournalLine(Format("! x11: %lu waits on the server", d.waits));
  ClearReplies(d);
  xcb_ewmh_connection_wipe(&d.ewmh);
  xcb_disconnect(d.c);
  d = X11Display();
  return whole;
}

void DropDisplay(X11Display& d) {
  if (!d.c) return;
  ClearReplies(d);
  xcb_ewmh_connection_wipe(&d.ewmh);
  xcb_disconnect(d.c);
  d = X11Display();
}
