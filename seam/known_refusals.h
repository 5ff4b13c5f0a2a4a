// The refusals that a backend knows ahead: calls that it would fail on a
// window, or on every window, for what the window or the desktop is (a child
// that cannot be minimized, a desktop without system values), with the error
// it would record. A capture keeps them, so that a rehearsal on the copy
// fails where the real run fails and with the same error.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pm/pm.h"

// One refused kind of call.
struct KnownRefusal {
  std::string call;  // the operation's PM name: "WinSetWindowPos"
  HWND hwnd = 0;     // the window argument the refusal is for; 0: every window
  bool hasMsg = false;
  ULONG msg = 0;  // WinPostMsg, WinSendMsg: only this message
  ULONG fl = 0;   // WinSetWindowPos: only calls with any of these flags; WinFlashWindow: 1, FLASH ON only (0: any)
  bool hasId = false;
  ULONG id = 0;  // WinWindowFromID: only this id
  // The call is served: the refusals after it that name more calls spare it
  // (every message of a window but the three of CLOSE). No error then.
  bool passes = false;
  ERRORID error = 0;
  std::string message;
};

// The refusals a backend lists, built in one place; message is the error's
// text as the backend records it for the call.
// The call refused on hwnd (0: on every window).
inline KnownRefusal RefusedCall(const char* call, HWND hwnd, ERRORID error, std::string message) {
  KnownRefusal r;
  r.call = call;
  r.hwnd = hwnd;
  r.error = error;
  r.message = std::move(message);
  return r;
}
// WinSetWindowPos refused on hwnd (0: every window) for the calls with any of the flags fl.
inline KnownRefusal RefusedPosition(HWND hwnd, ULONG fl, ERRORID error, std::string message) {
  KnownRefusal r = RefusedCall("WinSetWindowPos", hwnd, error, std::move(message));
  r.fl = fl;
  return r;
}
// WinPostMsg of the one message msg refused on hwnd.
inline KnownRefusal RefusedMessage(HWND hwnd, ULONG msg, ERRORID error, std::string message) {
  KnownRefusal r = RefusedCall("WinPostMsg", hwnd, error, std::move(message));
  r.hasMsg = true;
  r.msg = msg;
  return r;
}
// WinPostMsg of msg (hasMsg false: of every message) served on hwnd: the
// refusals after it that name more calls spare it.
inline KnownRefusal PassedMessage(HWND hwnd, bool hasMsg, ULONG msg) {
  KnownRefusal r;
  r.call = "WinPostMsg";
  r.hwnd = hwnd;
  r.hasMsg = hasMsg;
  r.msg = msg;
  r.passes = true;
  return r;
}

// What the backend serving the run would refuse on these windows (handles
// of this run) and on any window: first the refusals of single windows, in
// the order of windows, then those of every window, each kind in the order
// in which the backend tests for it, so that the first one that matches a
// call is the one that the backend would raise. Empty for a backend that
// refuses nothing ahead (its table's Refusals is null). Asks the backend
// only questions, never a change.
std::vector<KnownRefusal> KnownRefusals(const std::vector<HWND>& windows);

