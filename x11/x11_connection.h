// The connection to the X display of one run: the screen and its root, the
// atoms the backend speaks, what the window manager offers, and the counting
// of waits on the server. Every question to the server is sent ahead and its
// answer read only when needed (Answer below), so that a run pays for a few
// round trips, not one per question. Every wait on the server is bounded
// (TEMBRIAL_X11_TIMEOUT): a server that does not answer in time, like one
// that closed the connection, leaves the run with a lost connection, and
// every later operation fails with it.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pm/pm.h"

// Atoms of ICCCM and of our own that the EWMH helper does not intern.
struct OwnAtoms {
  xcb_atom_t wmState = 0;
  xcb_atom_t wmChangeState = 0;
  xcb_atom_t wmDeleteWindow = 0;
  xcb_atom_t compoundText = 0;
  xcb_atom_t pmMessage = 0;    // _TEMBRIAL_PM_MESSAGE: a posted PM message (client_message.h)
  xcb_atom_t sysModalList = 0; // _TEMBRIAL_SYSMODAL on the root: windows we keep above the others
  xcb_atom_t hiddenList = 0;   // _TEMBRIAL_HIDDEN on the root: windows we withdrew
  xcb_atom_t wmTakeFocus = 0;
  xcb_atom_t gtkFrameExtents = 0;  // _GTK_FRAME_EXTENTS: the shadow around a GTK window's visible part
  xcb_atom_t hiddenPlace = 0;      // _TEMBRIAL_PLACE: where a window that we withdrew was (see Withdraw)
};

// A reply taken from xcb before its Answer asked for it.
struct EarlyReply {
  void* reply = nullptr;
  int error = 0;
};

// The expected replies not yet taken from xcb, in the order asked; those
// taken early; and those whose Answer no longer wants them.
struct X11Replies {
  std::deque<unsigned int> pending;
  std::unordered_set<unsigned int> pendingSet;
  std::unordered_map<unsigned int, EarlyReply> early;
  std::unordered_set<unsigned int> unwanted;
};

// The one connection of a run, between Start and Terminate (the run's
// X11Run holds it). Every function below takes it first.
struct X11Display {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t root = 0;
  std::string name;  // the DISPLAY it was opened with, for messages
  xcb_ewmh_connection_t ewmh{};
  OwnAtoms atoms;
  // A window manager runs (someone redirects the root's substructure).
  bool wmRunning = false;
  // It is an EWMH window manager whose client list we use.
  bool ewmhWm = false;
  // The root's _NET_SUPPORTED: what the EWMH window manager understands.
  std::vector<xcb_atom_t> supported;
  // The focus window when the run started (for the active window without EWMH).
  xcb_window_t focus = 0;
  // Requests that change something were sent: their errors are collected at the end.
  bool changed = false;

  // The connection broke, or the server did not answer in time; why, in words.
  bool lost = false;
  std::string lostReason;
  // How long one wait on the server may take, in milliseconds.
  int boundMs = 0;
  // Requests noted since xcb's buffer was last handed to the server.
  unsigned int unflushed = 0;

  // Waits on the server: see WaitForReply.
  unsigned long waits = 0;
  unsigned int lastSent = 0;       // the sequence number of the latest request sent
  unsigned int waitedThrough = 0;  // requests up to this one were out when we last waited

  // The replies to take in order (see ExpectReply).
  X11Replies replies;
};

// Frees an xcb reply.
struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XReply = std::unique_ptr<T, FreeReply>;

// Notes a request that went out, by its sequence number.
void NoteSent(X11Display& d, unsigned int sequence);
// Notes a request whose reply an Answer will read: replies are taken from
// xcb in the order they were asked for (xcb looks a reply up by walking its
// list, so reading thousands out of order would cost time by the square)
// and kept until their Answer asks.
void ExpectReply(X11Display& d, unsigned int sequence);
// Throws the reply to an expected request away, now or when it comes.
void ForgetReply(X11Display& d, unsigned int sequence);
// Reads the reply to request sequence, waiting if it has not come, at most
// the run's bound. A wait is
// counted only when that request went out after the last counted wait: the
// requests sent together come back together, so a batch costs one wait on
// the server however many answers it brings. *xError is the X error code of
// a refused request, -1 when the connection is lost (broken, or no answer in
// time), else 0. The reply is the caller's (null on error).
void* WaitForReply(X11Display& d, unsigned int sequence, int* xError);
// Waits for a checked request's outcome, counted and bounded as above; its X error code, -1 when lost, or 0.
int CheckRequest(X11Display& d, xcb_void_cookie_t cookie);

// One question sent to the server and its answer, read on first use.
template <typename T>
class Answer {
 public:
  Answer() = default;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() { Drop(); }
  // Remembers the request whose reply this is. Sequence 0 is what xcb hands
  // out once the connection is gone: the question never went out, and its
  // answer is the lost connection, never an empty one.
  // The answer's reply comes through d, the connection of the run that asks.
  void Ask(X11Display& d, unsigned int sequence) {
    Drop();
    display_ = &d;
    if (sequence == 0) {
      read_ = true;
      error_ = -1;
      return;
    }
    sequence_ = sequence;
    NoteSent(d, sequence);
    ExpectReply(d, sequence);
  }
  // Whether the question was asked (answered or not).
  bool Asked() const { return sequence_ != 0 || read_; }
  // The reply, reading it now if needed; null when the request was refused (see Error).
  T* Get() {
    if (!read_ && sequence_ != 0) {
      reply_.reset((T*)WaitForReply(*display_, sequence_, &error_));
      sequence_ = 0;
      read_ = true;
    }
    return reply_.get();
  }
  // The X error code of the answer (after Get), -1 for a broken connection.
  int Error() const { return error_; }
  // Forgets the question; its reply, if it comes, is thrown away unread.
  void Drop() {
    if (sequence_ != 0) ForgetReply(*display_, sequence_);
    sequence_ = 0;
    read_ = false;
    error_ = 0;
    reply_.reset();
  }

 private:
  X11Display* display_ = nullptr;
  unsigned int sequence_ = 0;
  bool read_ = false;
  int error_ = 0;
  XReply<T> reply_;
};

using PropertyAnswer = Answer<xcb_get_property_reply_t>;

// Asks for a property of window, at most longs 32-bit units of it.
void AskProperty(X11Display& d, PropertyAnswer* answer, xcb_window_t window, xcb_atom_t property, std::uint32_t longs);
// The 32-bit values of a property answer (windows, atoms, cardinals); empty when absent.
std::vector<std::uint32_t> PropertyValues(PropertyAnswer* answer);

// Connects to DISPLAY, within the bound, and asks what the run needs first;
// false with the error id and a message that names the display and the reason.
bool OpenDisplay(X11Display& d, ERRORID* id, std::string* message);
// Makes sure that the server has seen every change sent (one round trip),
// collects the errors of those it refused (as journal notes), writes the
// count of waits when asked for, and closes the connection; false, with the
// lost-connection error recorded, when the connection was lost at any time
// of the run, so that the run does not end as if its changes had arrived.
bool CloseDisplay(X11Display& d);
// Closes the connection, if it is open, with nothing sent or journaled: the
// end of a run that never reached WinTerminate.
void DropDisplay(X11Display& d);

// Whether the EWMH window manager says it understands atom.
bool WmSupports(const X11Display& d, xcb_atom_t atom);
// Sends a 32-bit ClientMessage of type about window to the window to, for
// the clients that selected mask there (none: to's own client only).
void SendClientMessage(X11Display& d, xcb_window_t to, std::uint32_t mask, xcb_window_t window, xcb_atom_t type,
                       const std::uint32_t (&data)[5]);
// The source that our EWMH requests name: a tool acting for the user (a
// pager), which window managers obey where they may doubt an application.
constexpr std::uint32_t kSourcePager = XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER;
// Sends a client message about window to the root, as ICCCM and EWMH ask
// window-manager requests to be sent.
void SendToRoot(X11Display& d, xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0, std::uint32_t d2 = 0,
                std::uint32_t d3 = 0, std::uint32_t d4 = 0);
// Hands the requests buffered so far to the server, waiting at most the
// bound for the connection to take them (a stopped server reads nothing);
// a connection that does not take them in time is lost. A changing run's
// requests are handed over as each operation ends, and a long batch of
// questions every few hundred requests, so that xcb never has to write (and
// wait) on its own.
void Flush(X11Display& d);

// The next event, however long it takes to come (a user's click), while the
// server answers: after each bound without an event it is asked whether it
// still does, within the bound. Null once the connection is lost. The event
// is the caller's.
xcb_generic_event_t* WaitForEvent(X11Display& d);

// Whether the connection is lost: it broke (xcb says so) or the server did
// not answer in time; notes the reason when it is first seen.
bool ConnectionLost(X11Display& d);
// Records the lost-connection error, with the reason.
void RecordConnectionLost(X11Display& d);
// An operation's result, once the changes it sent are handed over (the
// questions of a run that changes nothing go out when their answers are
// awaited), while the connection holds; once it is lost (also when it broke during the
// operation, whose answers may then be missing) failure, with the
// lost-connection error recorded.
template <typename T>
T WhileConnected(X11Display& d, T result, T failure) {
  if (d.changed) Flush(d);
  if (!ConnectionLost(d)) return result;
  RecordConnectionLost(d);
  return failure;
}
