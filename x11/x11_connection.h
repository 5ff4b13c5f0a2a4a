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
#include <memory>
#include <string>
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

// The one connection of a run, between Start and Terminate.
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
};

// The display of the run (empty before Start).
X11Display& Xd();

// Frees an xcb reply.
struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XReply = std::unique_ptr<T, FreeReply>;

// Notes a request that went out, by its sequence number.
void NoteSent(unsigned int sequence);
// Notes a request whose reply an Answer will read: replies are taken from
// xcb in the order they were asked for (xcb looks a reply up by walking its
// list, so reading thousands out of order would cost time by the square)
// and kept until their Answer asks.
void ExpectReply(unsigned int sequence);
// Throws the reply to an expected request away, now or when it comes.
void ForgetReply(unsigned int sequence);
// Reads the reply to request sequence, waiting if it has not come, at most
// the run's bound. A wait is
// counted only when that request went out after the last counted wait: the
// requests sent together come back together, so a batch costs one wait on
// the server however many answers it brings. *xError is the X error code of
// a refused request, -1 when the connection is lost (broken, or no answer in
// time), else 0. The reply is the caller's (null on error).
void* WaitForReply(unsigned int sequence, int* xError);
// Waits for a checked request's outcome, counted and bounded as above; its X error code, -1 when lost, or 0.
int CheckRequest(xcb_void_cookie_t cookie);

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
  void Ask(unsigned int sequence) {
    Drop();
    if (sequence == 0) {
      read_ = true;
      error_ = -1;
      return;
    }
    sequence_ = sequence;
    NoteSent(sequence);
    ExpectReply(sequence);
  }
  // Whether the question was asked (answered or not).
  bool Asked() const { return sequence_ != 0 || read_; }
  // The reply, reading it now if needed; null when the request was refused (see Error).
  T* Get() {
    if (!read_ && sequence_ != 0) {
      reply_.reset((T*)WaitForReply(sequence_, &error_));
      sequence_ = 0;
      read_ = true;
    }
    return reply_.get();
  }
  // The X error code of the answer (after Get), -1 for a broken connection.
  int Error() const { return error_; }
  // Forgets the question; its reply, if it comes, is thrown away unread.
  void Drop() {
    if (sequence_ != 0) ForgetReply(sequence_);
    sequence_ = 0;
    read_ = false;
    error_ = 0;
    reply_.reset();
  }

 private:
  unsigned int sequence_ = 0;
  bool read_ = false;
  int error_ = 0;
  XReply<T> reply_;
};

using PropertyAnswer = Answer<xcb_get_property_reply_t>;

// Asks for a property of window, at most longs 32-bit units of it.
void AskProperty(PropertyAnswer* answer, xcb_window_t window, xcb_atom_t property, std::uint32_t longs);
// The 32-bit values of a property answer (windows, atoms, cardinals); empty when absent.
std::vector<std::uint32_t> PropertyValues(PropertyAnswer* answer);

// Connects to DISPLAY, within the bound, and asks what the run needs first;
// false with the error id and a message that names the display and the reason.
bool OpenDisplay(ERRORID* id, std::string* message);
// Makes sure that the server has seen every change sent (one round trip),
// collects the errors of those it refused (as journal notes), writes the
// count of waits when asked for, and closes the connection; false, with the
// lost-connection error recorded, when the connection was lost at any time
// of the run, so that the run does not end as if its changes had arrived.
bool CloseDisplay();

// Whether the EWMH window manager says it understands atom.
bool WmSupports(xcb_atom_t atom);
// Sends a 32-bit ClientMessage of type about window to the window to, for
// the clients that selected mask there (none: to's own client only).
void SendClientMessage(xcb_window_t to, std::uint32_t mask, xcb_window_t window, xcb_atom_t type,
                       const std::uint32_t (&data)[5]);
// Sends a client message about window to the root, as ICCCM and EWMH ask
// window-manager requests to be sent.
void SendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0, std::uint32_t d2 = 0,
                std::uint32_t d3 = 0, std::uint32_t d4 = 0);
// Hands the requests buffered so far to the server, waiting at most the
// bound for the connection to take them (a stopped server reads nothing);
// a connection that does not take them in time is lost. A changing run's
// requests are handed over as each operation ends, and a long batch of
// questions every few hundred requests, so that xcb never has to write (and
// wait) on its own.
void Flush();

// The next event, however long it takes to come (a user's click), while the
// server answers: after each bound without an event it is asked whether it
// still does, within the bound. Null once the connection is lost. The event
// is the caller's.
xcb_generic_event_t* WaitForEvent();

// Whether the connection is lost: it broke (xcb says so) or the server did
// not answer in time; notes the reason when it is first seen.
bool ConnectionLost();
// Records the lost-connection error, with the reason.
void RecordConnectionLost();
// An operation's result, once the changes it sent are handed over (the
// questions of a run that changes nothing go out when their answers are
// awaited), while the connection holds; once it is lost (also when it broke during the
// operation, whose answers may then be missing) failure, with the
// lost-connection error recorded.
template <typename T>
T WhileConnected(T result, T failure) {
  if (Xd().changed) Flush();
  if (!ConnectionLost()) return result;
  RecordConnectionLost();
  return failure;
}
