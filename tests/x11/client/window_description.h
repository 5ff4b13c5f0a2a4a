// The plain description of the windows that the X11 test client makes: one
// window per line (or per command-line word), a name and key=value fields.
//
//   A title=Notes x=40 y=50 w=300 h=200 delete=no pid=none
//   A.1 parent=A title=Child\x20one x=5 y=5 w=50 h=20
//   B owner=A title=Dialog
//
// Fields: title (sets WM_NAME and _NET_WM_NAME), wmname (WM_NAME only),
// netname (_NET_WM_NAME only), wmtype (the type of WM_NAME: STRING, the
// default, or another atom such as COMPOUND_TEXT), x, y, w, h, owner (WM_TRANSIENT_FOR naming an
// earlier window), parent (an X child of an earlier window), delete (yes: the
// window takes WM_DELETE_WINDOW, the default), pid (_NET_WM_PID: a number,
// "none" for no property, the client's own by default), iconic (yes: starts
// iconic), above (yes: asks to be kept above others from the start),
// transient (WM_TRANSIENT_FOR with a raw window id, such as one that does
// not exist), map (no: the window is made but never mapped, as programs keep
// windows of their own), gravity (win_gravity in WM_NORMAL_HINTS: 1 to 10,
// 10 static), fixed (yes: the size hints allow only the first size), input
// (no: WM_HINTS refuses the input focus and no WM_TAKE_FOCUS is offered, as
// xeyes and xclock do). Texts are bytes: "\xNN" stands for any byte (a blank is "\x20"),
// "\\" for a backslash. A line that is empty or starts with '#' is skipped.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One window to make.
struct WindowDescription {
  std::string name;                   // how the description and the log call it
  std::optional<std::string> wmname;  // WM_NAME bytes; absent: no property
  std::optional<std::string> netname; // _NET_WM_NAME bytes; absent: no property
  std::string wmtype = "STRING";      // the type atom of WM_NAME
  int x = 0, y = 0, w = 200, h = 100;
  int owner = -1;                     // index of the WM_TRANSIENT_FOR window, -1: none
  std::optional<unsigned> transient;  // a raw WM_TRANSIENT_FOR value (when owner is -1)
  int parent = -1;                    // index of the X parent, -1: a top-level window
  bool takes_delete = true;           // WM_DELETE_WINDOW in WM_PROTOCOLS
  bool own_pid = true;                // _NET_WM_PID is the client's own pid
  std::optional<unsigned> pid;        // a given _NET_WM_PID (when not own_pid)
  bool iconic = false;                // WM_HINTS initial state Iconic
  bool above = false;                 // _NET_WM_STATE_ABOVE set before mapping
  bool mapped = true;                 // mapped at all
  std::optional<unsigned> gravity;    // win_gravity in WM_NORMAL_HINTS
  bool fixed = false;                 // minimum and maximum size are w x h
  bool input = true;                  // WM_HINTS input
};

// Adds the window of one description line to `descriptions`; false with *error when
// the line is not understood (an unknown field, a bad number, an unknown name).
bool ParseWindowLine(const std::string& line, std::vector<WindowDescription>* descriptions, std::string* error);
